// The chooser's preview pane: the selected picture scaled down to fit, and
// its size.
#pragma once

#include <QFrame>
#include <QString>

class QLabel;

namespace tamarell {

class TPicturePreview : public QFrame {
public:
    explicit TPicturePreview(QWidget* parent);

    // Shows the file if it loads as a picture, and "(None)" otherwise. A
    // file that fails to load is no error here: the user is only looking.
    void ShowFile(const QString& fileName);
    // The text under the picture: its width and height, or "(None)".
    QString Caption() const;
    bool HasPicture() const { return hasPicture_; }

private:
    QLabel* picture_;
    QLabel* caption_;
    bool hasPicture_ = false;
};

}  // namespace tamarell
