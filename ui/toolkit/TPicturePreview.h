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
    // The chooser is repainted first and the busy cursor shows meanwhile. A
    // JPEG picture is decoded only as large as it is shown; a file of another
    // kind larger than 32 MiB is not decoded: "(Too large to preview)".
    void ShowFile(const QString& fileName);
    // The text under the picture: "(width x height)", "(None)" or
    // "(Too large to preview)".
    QString Caption() const;
    bool HasPicture() const { return hasPicture_; }
    // The size of the picture as shown, at most 160 x 160.
    QSize ShownSize() const;

private:
    QLabel* picture_;
    QLabel* caption_;
    bool hasPicture_ = false;
};

}  // namespace tamarell
