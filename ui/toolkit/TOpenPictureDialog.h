// The picture chooser: the toolkit's own file dialog (so that it can carry a
// preview pane) offering the picture kinds the core loads.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFileDialog;
class QWidget;

namespace tamarell {

struct PictureFilter {
    QString Label;         // as the type list shows it, e.g. "Bitmaps (*.bmp)"
    QStringList Patterns;  // e.g. {"*.bmp"}
};

class TOpenPictureDialog {
public:
    // Runs a dialog made by CreateDialog and gives the chosen file, or
    // nothing when the user cancels. Tests replace it to answer for the user.
    using Runner = std::function<std::optional<QString>(QFileDialog& dialog)>;

    // "All" first, then one entry for each extension, in the order the
    // picture layer lists its kinds.
    static const std::vector<PictureFilter>& Filters();

    // Shows the chooser modally over `parent`. True when the user chose a
    // file, which FileName() then gives. The process's current directory is
    // left as it was.
    bool Execute(QWidget* parent);
    QString FileName() const { return fileName_; }

    // The dialog as Execute shows it: resizable, without a read-only check
    // box, with the usual title for opening a file, the filters with "All"
    // selected, and a preview pane. It starts in the current directory.
    std::unique_ptr<QFileDialog> CreateDialog(QWidget* parent) const;

    Runner SetRunner(Runner runner);

private:
    QString fileName_;
    Runner runner_;
};

}  // namespace tamarell
