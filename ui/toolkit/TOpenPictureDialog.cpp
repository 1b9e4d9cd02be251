#include "ui/toolkit/TOpenPictureDialog.h"

#include "ui/toolkit/TPicturePreview.h"

#include "pictures/PictureKinds.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace tamarell {
namespace {

std::vector<PictureFilter> MakeFilters()
{
    PictureFilter all{QString(), {}};
    std::vector<PictureFilter> filters;
    for (const PictureKind& kind : PictureKinds()) {
        if (!kind.offeredByChooser)
            continue;
        // An entry for each extension, as the chooser has always listed them.
        for (const std::string_view extension : kind.Extensions()) {
            const QString pattern = QStringLiteral("*.") +
                                    QLatin1String(extension.data(), static_cast<qsizetype>(extension.size()));
            const QLatin1String name(kind.label.data(), static_cast<qsizetype>(kind.label.size()));
            all.Patterns << pattern;
            filters.push_back({name + QStringLiteral(" (") + pattern + QStringLiteral(")"), {pattern}});
        }
    }
    all.Label = QStringLiteral("All (") + all.Patterns.join(QLatin1Char(';')) + QStringLiteral(")");
    filters.insert(filters.begin(), all);
    return filters;
}

// The file dialog reads the patterns of a filter from between its brackets
// and splits them on spaces only, so "All (*.jpg;*.jpeg;...)" would match no
// file at all. The labels must stay as they are, so the patterns of the
// selected entry are handed to the dialog's file list directly.
void ApplyPatterns(QFileDialog& dialog, const QString& label)
{
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!model)
        return;
    for (const PictureFilter& filter : TOpenPictureDialog::Filters()) {
        if (filter.Label == label) {
            model->setNameFilters(filter.Patterns);
            return;
        }
    }
}

// The file list's columns that must show whole: the name and the size; the
// kind and the date may be cut off.
constexpr int kNameColumn = 0;
constexpr int kSizeColumn = 1;
// About the widest size the list writes (four digits, two decimals).
constexpr qint64 kWidestSize = qint64{1023} << 20;

// The dialog's own size leaves the longest type entry ("All (...)") and the
// size column cut off, the more so with the preview pane beside them. When
// it is first shown, laid out at its own size, it widens enough for both, as
// far as the screen allows.
class OpenWideEnough : public QObject {
public:
    // What the size column needs for the widest size it writes, with the
    // margins the style leaves around a cell's text.
    static int SizeColumnWidth(const QTreeView& files)
    {
        const int margin = files.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &files) + 1;
        return files.fontMetrics().horizontalAdvance(QLocale::system().formattedDataSize(kWidestSize)) + 4 * margin;
    }

    explicit OpenWideEnough(QFileDialog* dialog) : QObject(dialog) { dialog->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            Widen(*static_cast<QFileDialog*>(watched));
        }
        return false;
    }

private:
    static void Widen(QFileDialog& dialog)
    {
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!types || !files)
            return;
        QHeaderView* header = files->header();
        if (header->count() <= kSizeColumn)
            return;
        const int sizeWidth = SizeColumnWidth(*files);
        if (header->sectionSize(kSizeColumn) < sizeWidth)
            header->resizeSection(kSizeColumn, sizeWidth);
        const int columns = header->sectionSize(kNameColumn) + header->sectionSize(kSizeColumn);
        // The list's room: its width less its frame and a vertical scroll bar.
        const int room = files->width() - 2 * files->frameWidth() -
                         files->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, files);
        const int wider = std::max({0, types->sizeHint().width() - types->width(), columns - room});
        int width = dialog.width() + wider;
        if (const QScreen* screen = dialog.screen())
            width = std::min(width, screen->availableGeometry().width());
        if (width > dialog.width())
            dialog.resize(width, dialog.height());
    }
};

std::optional<QString> RunModally(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

}  // namespace

const std::vector<PictureFilter>& TOpenPictureDialog::Filters()
{
    static const std::vector<PictureFilter> filters = MakeFilters();
    return filters;
}

std::unique_ptr<QFileDialog> TOpenPictureDialog::CreateDialog(QWidget* parent) const
{
    // The toolkit's own dialog rather than the desktop's: only it can carry
    // the preview pane. It never changes the process's current directory.
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::ReadOnly, false);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setSizeGripEnabled(true);
    dialog->setDirectory(QDir::currentPath());

    QStringList labels;
    for (const PictureFilter& filter : Filters())
        labels << filter.Label;
    dialog->setNameFilters(labels);
    dialog->selectNameFilter(labels.constFirst());
    ApplyPatterns(*dialog, labels.constFirst());
    QFileDialog* shown = dialog.get();
    QObject::connect(shown, &QFileDialog::filterSelected, shown,
                     [shown](const QString& label) { ApplyPatterns(*shown, label); });

    auto* preview = new TPicturePreview(shown);
    preview->setObjectName(QStringLiteral("picturePreview"));
    if (auto* grid = qobject_cast<QGridLayout*>(shown->layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(shown, &QFileDialog::currentChanged, preview, [preview](const QString& fileName) {
        preview->ShowFile(QFileInfo(fileName).isFile() ? fileName : QString());
    });
    new OpenWideEnough(shown);
    return dialog;
}

bool TOpenPictureDialog::Execute(QWidget* parent)
{
    std::unique_ptr<QFileDialog> dialog = CreateDialog(parent);
    const std::optional<QString> chosen = runner_ ? runner_(*dialog) : RunModally(*dialog);
    if (!chosen)
        return false;
    fileName_ = *chosen;
    return true;
}

TOpenPictureDialog::Runner TOpenPictureDialog::SetRunner(Runner runner)
{
    Runner previous = std::move(runner_);
    runner_ = std::move(runner);
    return previous;
}

}  // namespace tamarell
