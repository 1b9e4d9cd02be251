// The picture chooser: its entries, what each one lists, its settings and
// its preview.
#include "files/Exception.h"
#include "pictures/JpegDecoder.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Messages.h"
#include "tests/support/TempFolder.h"
#include "tools/BmpWriter.h"
#include "tools/PictureWriters.h"
#include "ui/resources/WindowPictures.h"
#include "ui/toolkit/GraphicImage.h"
#include "ui/toolkit/TOpenPictureDialog.h"
#include "ui/toolkit/TPicturePreview.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>

namespace tamarell {
namespace {

// Counts the paints of a window's widgets while the busy cursor shows.
class PaintsWhileBusy : public QObject {
public:
    // A filter on the application object sees events on their way to any widget, so the watched
    // window needs no hook of its own.
    explicit PaintsWhileBusy(QWidget* window) : window_(window) { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintsWhileBusy() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        const QCursor* cursor = QGuiApplication::overrideCursor();
        // Paints of other windows are left out, and so are paints while no override cursor is set,
        // when the cursor pointer is null.
        if (event->type() == QEvent::Paint && widget && widget->window() == window_ && cursor &&
            cursor->shape() == Qt::WaitCursor)
            ++count;
        // Returning false passes the event on, so counting a paint does not prevent it.
        return false;
    }

private:
    // Not owned; the pointer is only compared.
    QWidget* window_;
};

// The tests pick entries by their index here, so the order matters: 0 is the entry for all kinds,
// 1 and 2 are the two JPEG endings.
const QStringList kLabels = {
    "All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)",
    "JPEG Image File (*.jpg)",
    "JPEG Image File (*.jpeg)",
    "Bitmaps (*.bmp)",
    "Icons (*.ico)",
    "Enhanced Metafiles (*.emf)",
    "Metafiles (*.wmf)",
};

TEST(PictureChooser, OffersTheSevenEntriesWithAllFirstAndSelected)
{
    QStringList labels;
    for (const PictureFilter& filter : TOpenPictureDialog::Filters())
        labels << filter.Label;
    EXPECT_EQ(labels, kLabels);

    TOpenPictureDialog chooser;
    // CreateDialog returns the dialog without running it, so its settings can be read without
    // blocking in a modal loop.
    const std::unique_ptr<QFileDialog> dialog = chooser.CreateDialog(nullptr);
    EXPECT_EQ(dialog->nameFilters(), kLabels);
    EXPECT_EQ(dialog->selectedNameFilter(), kLabels[0]);
}

TEST(PictureChooser, ItsSettings)
{
    test::TempFolder folder;
    TOpenPictureDialog chooser;
    const std::unique_ptr<QFileDialog> dialog = chooser.CreateDialog(nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog)) << "only our own dialog has the preview";
    EXPECT_TRUE(dialog->isSizeGripEnabled());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog->windowTitle(), "Open");
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir::current().canonicalPath());

    // The preview follows the file the user points at.
    auto* preview = dynamic_cast<TPicturePreview*>(dialog->findChild<QWidget*>("picturePreview"));
    ASSERT_NE(preview, nullptr);
    // The dialog has not been shown yet, so isVisible would be false. isVisibleTo asks whether the
    // preview would appear together with the dialog.
    EXPECT_TRUE(preview->isVisibleTo(dialog.get()));
    test::WriteFile("pic.bmp", tools::MakeBmp24(7, 5, [](int, int) { return RGB(9, 9, 9); }));
    dialog->show();
    auto* view = dialog->findChild<QAbstractItemView*>("listView");
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_TRUE(view && model);
    const QString path = QDir::current().filePath("pic.bmp");
    // The model reads the folder in the background, and the index is not valid until the file has
    // been found.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->index(path).isValid(); }, 5000));
    view->setCurrentIndex(model->index(path));  // as a click on the file does
    // There is no wait after the selection, so the preview has to follow within the same call.
    EXPECT_EQ(preview->Caption(), "(7x5)");
}

// The names the dialog lists in the current folder.
QStringList Listed(QFileDialog& dialog)
{
    // Reads the rows the model has loaded so far, which may be fewer than the folder holds.
    // Callers therefore repeat the call until the list is what they expect.
    auto* model = dialog.findChild<QFileSystemModel*>();
    const QModelIndex folder = model->index(QDir::currentPath());
    QStringList names;
    for (int row = 0; row < model->rowCount(folder); ++row)
        names << model->index(row, 0, folder).data().toString();
    // Sorting makes the result independent of the order in which the model keeps its rows.
    names.sort();
    return names;
}

// Picks an entry of the type list as the user does, then waits for the
// list of files, which the dialog updates in the background, to show `expected`.
::testing::AssertionResult ListsUnder(QFileDialog& dialog, const QString& label, const QStringList& expected)
{
    auto* combo = dialog.findChild<QComboBox*>("fileTypeCombo");
    // findText gives -1 for a label that is not there; this is reported at once, not after the
    // full wait.
    const int index = combo->findText(label);
    if (index < 0)
        return ::testing::AssertionFailure() << "no entry " << label.toStdString();
    combo->setCurrentIndex(index);
    // setCurrentIndex alone does not emit the signals of a user's choice, so the dialog would not
    // change its filter. Both forms are emitted, so that the dialog hears the one it listens to.
    emit combo->activated(index);
    emit combo->textActivated(label);
    // Right after the change the old list may still be there, so the comparison is repeated for up
    // to three seconds.
    if (QTest::qWaitFor([&] { return Listed(dialog) == expected; }, 3000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << label.toStdString() << " lists " << Listed(dialog).join(", ").toStdString();
}

TEST(PictureChooser, EachEntryListsItsFilesAndAllListsEveryPictureKind)
{
    test::TempFolder folder;
    // The names alone decide here, so one byte of content will do. b.JPEG and d.Ico check that
    // case is ignored, g.txt and h.png belong to no entry, and "bmp" lacks the dot that *.bmp asks
    // for.
    for (const char* name : {"a.jpg", "b.JPEG", "c.bmp", "d.Ico", "e.emf", "f.wmf", "g.txt", "h.png", "bmp"})
        test::WriteFile(name, Bytes{0});
    // The folder's name ends in .d and matches no pattern, yet it must stay listed under each
    // entry so that the user can still open it.
    QDir().mkdir("sub.bmp.d");

    TOpenPictureDialog chooser;
    const std::unique_ptr<QFileDialog> dialog = chooser.CreateDialog(nullptr);
    dialog->show();
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    // The folder is read in the background; wait until all of it is known.
    const QStringList all = {"a.jpg", "b.JPEG", "c.bmp", "d.Ico", "e.emf", "f.wmf", "sub.bmp.d"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return Listed(*dialog) == all; }, 5000))
        << "All lists " << Listed(*dialog).join(", ").toStdString();

    // The two JPEG entries are separate: *.jpg does not bring in b.JPEG, and *.jpeg does not bring
    // in a.jpg.
    EXPECT_TRUE(ListsUnder(*dialog, kLabels[1], {"a.jpg", "sub.bmp.d"}));
    EXPECT_TRUE(ListsUnder(*dialog, kLabels[2], {"b.JPEG", "sub.bmp.d"}));
    EXPECT_TRUE(ListsUnder(*dialog, kLabels[3], {"c.bmp", "sub.bmp.d"}));
    EXPECT_TRUE(ListsUnder(*dialog, kLabels[4], {"d.Ico", "sub.bmp.d"}));
    EXPECT_TRUE(ListsUnder(*dialog, kLabels[5], {"e.emf", "sub.bmp.d"}));
    EXPECT_TRUE(ListsUnder(*dialog, kLabels[6], {"f.wmf", "sub.bmp.d"}));
    // Going back to the first entry shows that files hidden by a narrower filter return.
    EXPECT_TRUE(ListsUnder(*dialog, kLabels[0], all));
}

TEST(PictureChooser, ChoosingAFileElsewhereLeavesTheCurrentDirectory)
{
    test::TempFolder folder;
    QDir().mkdir("pictures");
    test::WriteFile("pictures/border.bmp", tools::MakeBmp24(4, 4, [](int, int) { return RGB(1, 2, 3); }));
    const QString before = QDir::currentPath();

    TOpenPictureDialog chooser;
    // The runner takes the place of the user: it moves the dialog to another folder, selects a
    // file there and accepts.
    chooser.SetRunner([](QFileDialog& dialog) -> std::optional<QString> {
        dialog.setDirectory(QDir::current().filePath("pictures"));
        dialog.selectFile("border.bmp");
        dialog.show();
        // accept is protected in QFileDialog but public in QDialog. The call through the base is
        // still virtual, so the file dialog's own checks run.
        static_cast<QDialog&>(dialog).accept();  // as the Open button does
        // value(0) gives an empty string when nothing is selected, where indexing the list would
        // not be allowed.
        return dialog.selectedFiles().value(0);
    });
    ASSERT_TRUE(chooser.Execute(nullptr));
    // Canonical paths resolve symbolic links, so two spellings of the same file compare equal.
    EXPECT_EQ(QFileInfo(chooser.FileName()).canonicalFilePath(),
              QFileInfo("pictures/border.bmp").canonicalFilePath());
    EXPECT_EQ(QDir::currentPath(), before);

    // A runner without an answer stands for a cancelled dialog, which Execute reports as false.
    chooser.SetRunner([](QFileDialog&) { return std::nullopt; });
    EXPECT_FALSE(chooser.Execute(nullptr));
}

// The chooser opens wide enough to show its longest type entry whole, and
// the file list's names and sizes.
TEST(PictureChooser, OpensAtASizeThatShowsTheTypeEntryAndTheFileSizes)
{
    test::TempFolder folder;
    TOpenPictureDialog chooser;
    const std::unique_ptr<QFileDialog> dialog = chooser.CreateDialog(nullptr);
    dialog->show();
    // Widths are measured below, so the window has to be laid out and on the screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    auto* files = dialog->findChild<QTreeView*>("treeView");
    ASSERT_TRUE(types && files);
    EXPECT_EQ(types->currentText(), kLabels[0]);
    EXPECT_GE(types->width(), types->sizeHint().width()) << "the type entry is cut off";

    const QHeaderView* header = files->header();
    // 1023 MiB is the largest whole number of mebibytes before the next unit takes over, so it
    // needs the most digits. The locale formats it as the user would see it.
    const QString widestSize = QLocale::system().formattedDataSize(qint64{1023} << 20);
    EXPECT_GT(header->sectionSize(1), files->fontMetrics().horizontalAdvance(widestSize)) << "sizes are cut off";
    // Left edge plus width gives the column's right edge, which must lie within the visible part
    // of the list.
    EXPECT_LE(header->sectionViewportPosition(1) + header->sectionSize(1), files->viewport()->width())
        << "the size column is cut off";
    auto* preview = dialog->findChild<QWidget*>("picturePreview");
    EXPECT_TRUE(preview->isVisible());
    // The frame is included, so the whole window, borders and all, has to fit the width of the
    // screen.
    EXPECT_LE(dialog->frameGeometry().width(), dialog->screen()->availableGeometry().width());
}

TEST(PicturePreview, ShowsAPictureAndItsSizeOrNone)
{
    test::TempFolder folder;
    test::WriteFile("wide.bmp", tools::MakeBmp24(400, 100, [](int, int) { return RGB(0, 0, 255); }));
    test::WriteFile("photo.JPG", Bytes(LcdGamesJpeg().begin(), LcdGamesJpeg().end()));
    // Two bytes are enough to look like a bitmap file but not to hold its header.
    test::WriteFile("broken.bmp", Bytes{'B', 'M'});
    test::WriteFile("notes.txt", Bytes{'h', 'i'});

    TPicturePreview preview(nullptr);
    struct Row {
        const char* file;
        bool shown;
        const char* caption;
    };
    // Files that show and files that do not take turns at first, so a picture or caption left over
    // from the row before would be noticed. The caption gives the picture's own size: 400 by 100,
    // though the preview is smaller.
    const Row rows[] = {
        {"wide.bmp", true, "(400x100)"}, {"broken.bmp", false, "(None)"},  {"photo.JPG", true, "(260x124)"},
        {"notes.txt", false, "(None)"},  {"missing.bmp", false, "(None)"}, {"", false, "(None)"},
    };
    for (const Row& row : rows) {
        preview.ShowFile(row.file);
        EXPECT_EQ(preview.HasPicture(), row.shown) << row.file;
        EXPECT_EQ(preview.Caption(), row.caption) << row.file;
    }
}

// Top left is yellow, top right green, bottom left red and bottom right black, so a flipped or
// cropped picture has the wrong colour in a corner.
TColor Quarters(int x, int y, int width, int height)
{
    return RGB(x < width / 2 ? 255 : 0, y < height / 2 ? 255 : 0, 0);
}

// A large JPEG picture is decoded at the smallest of the library's scales
// that still fills the preview; the size it gives is the picture's own.
TEST(PicturePreview, DecodesAJpegPictureOnlyAsLargeAsItIsShown)
{
    struct Row {
        int width;
        int height;
        QSize decoded;
    };
    // The longer side decides. 1600/8 = 200 still fills 160, even though 1200/8 = 150 does not;
    // 400/4 = 100 is too small, so 400 is halved. 100 by 50 is below 160 already and is decoded
    // whole.
    const Row rows[] = {
        {1600, 1200, {200, 150}},  // 1/8
        {1000, 700, {250, 175}},   // 1/4: 1/8 would leave 125
        {400, 100, {200, 50}},     // 1/2
        {300, 200, {300, 200}},    // whole: 1/2 would leave 150
        {100, 50, {100, 50}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        const Bytes file = tools::MakeJpeg(row.width, row.height,
                                           [&](int x, int y) { return Quarters(x, y, row.width, row.height); });
        const JpegPreview preview = DecodeJpegPreview(file, 160);
        ASSERT_NE(preview.image, nullptr);
        // These are the sizes from the file, not those of the reduced image, and the caption needs
        // them.
        EXPECT_EQ(preview.width, row.width);
        EXPECT_EQ(preview.height, row.height);
        EXPECT_EQ(QSize(preview.image->Width(), preview.image->Height()), row.decoded);
        // Still the same picture: the corners keep their colours.
        const QImage shown = GraphicImage(preview.image.get());
        // Points two pixels in from the corners lie well inside their quarters, away from the
        // edges where JPEG compression blends colours.
        EXPECT_EQ(qRed(shown.pixel(2, 2)), 255);
        EXPECT_EQ(qGreen(shown.pixel(shown.width() - 3, shown.height() - 3)), 0);
    }
    // What the whole decode refuses, the preview's refuses in the same words.
    for (const Bytes& bad : {Bytes{0xFF, 0xD8, 0xFF}, tools::WithJpegSize(tools::MakeJpeg(8, 8, [](int, int) {
                                                                               return RGB(1, 2, 3);
                                                                           }),
                                                                           65000, 65000)}) {
        const std::string whole = test::MessageOf<Exception>([&] { DecodeJpeg(bad); });
        const std::string shown = test::MessageOf<Exception>([&] { DecodeJpegPreview(bad, 160); });
        // Without this check, two decodes that both succeeded would also compare equal and the
        // test would pass.
        EXPECT_NE(whole, test::kNoError);
        EXPECT_EQ(shown, whole);
    }
}

// Large pictures of every kind: shown at most 160 pixels a side, with their
// own size under them. The chooser is repainted before each decode (the
// list's new selection shows) and the busy cursor shows while it runs.
TEST(PicturePreview, ShowsLargePicturesScaledDownUnderTheBusyCursor)
{
    test::TempFolder folder;
    test::WriteFile("photo.JPEG", tools::MakeJpeg(1600, 1200, [](int x, int y) { return Quarters(x, y, 1600, 1200); }));
    test::WriteFile("wide.bmp", tools::MakeBmp24(2000, 500, [](int x, int y) { return Quarters(x, y, 2000, 500); }));

    TOpenPictureDialog chooser;
    const std::unique_ptr<QFileDialog> dialog = chooser.CreateDialog(nullptr);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // Paints still pending from opening the dialog are handled here, so they cannot be counted for
    // the first row.
    QCoreApplication::processEvents();
    auto* preview = dynamic_cast<TPicturePreview*>(dialog->findChild<QWidget*>("picturePreview"));
    ASSERT_NE(preview, nullptr);

    struct Row {
        const char* file;
        const char* caption;
        QSize shown;
    };
    // A bitmap file past the preview's limit is not read at all.
    test::WriteFile("huge.bmp", Bytes{'B', 'M'});
    // Extends the two-byte file to 33 MiB, or 34603008 bytes, without the test having to build
    // that much data.
    std::filesystem::resize_file("huge.bmp", std::uintmax_t{33} << 20);
    // 1600 by 1200 is scaled by 0.1 to 160 by 120, and 2000 by 500 by 0.08 to 160 by 40. The empty
    // size in the last row also means that HasPicture must be false.
    const Row rows[] = {{"photo.JPEG", "(1600x1200)", {160, 120}},
                        {"wide.bmp", "(2000x500)", {160, 40}},
                        {"huge.bmp", "(Too large to preview)", {0, 0}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        // A new counter for each row starts at zero and covers this one call of ShowFile.
        PaintsWhileBusy paints(dialog.get());
        preview->ShowFile(QDir::current().filePath(row.file));
        EXPECT_EQ(preview->Caption(), row.caption);
        EXPECT_EQ(preview->ShownSize(), row.shown);
        EXPECT_EQ(preview->HasPicture(), !row.shown.isEmpty());
        // No events are processed between ShowFile and this line, so the paints counted took place
        // inside the call.
        EXPECT_GT(paints.count, 0) << "the chooser was not repainted under the busy cursor";
        // The busy cursor must be gone after each row, including the one whose file is refused.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

}  // namespace
}  // namespace tamarell
