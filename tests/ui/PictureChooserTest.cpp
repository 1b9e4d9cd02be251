// The picture chooser: its entries, what each one lists, its settings and
// its preview.
#include "platform/qt/TOpenPictureDialog.h"
#include "platform/qt/TPicturePreview.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tools/BmpWriter.h"
#include "ui/resources/WindowPictures.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace tamarell {
namespace {

// Drives the picture chooser's real dialog and preview without a user. The tests take the dialog
// from CreateDialog, or get it in a runner that stands in for the user during Execute, and reach
// its parts as child objects by type or object name. Files are written under relative names into
// the current directory, where the dialog also opens, so the folder has to be set up before the
// chooser is. The file model fills in the background, so tests that read it wait with the event
// loop running. The labels here are used by index, with All at 0, and their order is part of what
// is tested.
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
    const std::unique_ptr<QFileDialog> dialog = chooser.CreateDialog(nullptr);
    // The dialog must carry the same list as Filters(), in the same order, as the user sees the
    // dialog's copy.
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
    // Canonical paths resolve symbolic links, which a temporary folder's path may contain.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir::current().canonicalPath());

    // The preview follows the file the user points at.
    auto* preview = dynamic_cast<TPicturePreview*>(dialog->findChild<QWidget*>("picturePreview"));
    ASSERT_NE(preview, nullptr);
    // The dialog is not shown yet, so isVisible() would be false; isVisibleTo() tells whether the
    // preview will appear along with it.
    EXPECT_TRUE(preview->isVisibleTo(dialog.get()));
    // Width and height differ, so a caption with the two swapped would not pass.
    test::WriteFile("pic.bmp", tools::MakeBmp24(7, 5, [](int, int) { return RGB(9, 9, 9); }));
    dialog->show();
    auto* view = dialog->findChild<QAbstractItemView*>("listView");
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_TRUE(view && model);
    const QString path = QDir::current().filePath("pic.bmp");
    // The model learns of the file through events from a background reader; qWaitFor processes
    // them, where a plain sleep would not.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->index(path).isValid(); }, 5000));
    // The view accepts indexes of its own model, so this relies on the dialog showing the file
    // model directly, without a proxy in between. The caption is read right after, with no wait:
    // the preview has to update within this call.
    view->setCurrentIndex(model->index(path));  // as a click on the file does
    EXPECT_EQ(preview->Caption(), "(7x5)");
}

// The names the dialog lists in the current folder.
QStringList Listed(QFileDialog& dialog)
{
    auto* model = dialog.findChild<QFileSystemModel*>();
    const QModelIndex folder = model->index(QDir::currentPath());
    QStringList names;
    // Counts the rows the model holds at this moment, after filtering. While the folder is still
    // being read the result can be incomplete, so callers poll.
    for (int row = 0; row < model->rowCount(folder); ++row)
        names << model->index(row, 0, folder).data().toString();
    // The sort is case-sensitive and makes the result independent of the view's order; expected
    // lists must be written in the same order.
    names.sort();
    return names;
}

// Picks an entry of the type list as the user does, then waits for the
// list of files, which the dialog updates in the background, to show `expected`.
::testing::AssertionResult ListsUnder(QFileDialog& dialog, const QString& label, const QStringList& expected)
{
    auto* combo = dialog.findChild<QComboBox*>("fileTypeCombo");
    const int index = combo->findText(label);
    if (index < 0)
        return ::testing::AssertionFailure() << "no entry " << label.toStdString();
    combo->setCurrentIndex(index);
    // setCurrentIndex() does not emit these two signals, which Qt keeps for a choice made by the
    // user, so they are sent by hand to make the dialog apply the filter.
    emit combo->activated(index);
    emit combo->textActivated(label);
    // Polls until the lists are equal, so a slow update passes, while a wrong list costs the full
    // 3 seconds and is then reported as it stands.
    if (QTest::qWaitFor([&] { return Listed(dialog) == expected; }, 3000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << label.toStdString() << " lists " << Listed(dialog).join(", ").toStdString();
}

TEST(PictureChooser, EachEntryListsItsFilesAndAllListsEveryPictureKind)
{
    test::TempFolder folder;
    // The names alone matter, so one byte will do as content. b.JPEG and d.Ico need matching that
    // ignores case; g.txt and h.png are of kinds not offered; bmp has no dot and must not pass as
    // *.bmp.
    for (const char* name : {"a.jpg", "b.JPEG", "c.bmp", "d.Ico", "e.emf", "f.wmf", "g.txt", "h.png", "bmp"})
        test::WriteFile(name, Bytes{0});
    // Folders have to stay listed under every entry, or the user could not move into them. This
    // one's name matches none of the patterns.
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

    EXPECT_TRUE(ListsUnder(*dialog, kLabels[1], {"a.jpg", "sub.bmp.d"}));
    EXPECT_TRUE(ListsUnder(*dialog, kLabels[2], {"b.JPEG", "sub.bmp.d"}));
    EXPECT_TRUE(ListsUnder(*dialog, kLabels[3], {"c.bmp", "sub.bmp.d"}));
    EXPECT_TRUE(ListsUnder(*dialog, kLabels[4], {"d.Ico", "sub.bmp.d"}));
    EXPECT_TRUE(ListsUnder(*dialog, kLabels[5], {"e.emf", "sub.bmp.d"}));
    EXPECT_TRUE(ListsUnder(*dialog, kLabels[6], {"f.wmf", "sub.bmp.d"}));
    // Returning to All shows that a narrower entry hides files without losing them.
    EXPECT_TRUE(ListsUnder(*dialog, kLabels[0], all));
}

TEST(PictureChooser, ChoosingAFileElsewhereLeavesTheCurrentDirectory)
{
    test::TempFolder folder;
    QDir().mkdir("pictures");
    test::WriteFile("pictures/border.bmp", tools::MakeBmp24(4, 4, [](int, int) { return RGB(1, 2, 3); }));
    const QString before = QDir::currentPath();

    TOpenPictureDialog chooser;
    // The runner takes the place of the modal loop: it gets the prepared dialog and returns the
    // chosen path, or nullopt for a cancelled dialog.
    chooser.SetRunner([](QFileDialog& dialog) -> std::optional<QString> {
        dialog.setDirectory(QDir::current().filePath("pictures"));
        dialog.selectFile("border.bmp");
        dialog.show();
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
        // through the base class it still runs the file dialog's own version.
        static_cast<QDialog&>(dialog).accept();  // as the Open button does
        return dialog.selectedFiles().value(0);
    });
    ASSERT_TRUE(chooser.Execute(nullptr));
    EXPECT_EQ(QFileInfo(chooser.FileName()).canonicalFilePath(),
              QFileInfo("pictures/border.bmp").canonicalFilePath());
    // Holds although the dialog itself went into the subfolder; other code may depend on relative
    // paths.
    EXPECT_EQ(QDir::currentPath(), before);

    chooser.SetRunner([](QFileDialog&) { return std::nullopt; });
    EXPECT_FALSE(chooser.Execute(nullptr));
}

TEST(PicturePreview, ShowsAPictureAndItsSizeOrNone)
{
    test::TempFolder folder;
    test::WriteFile("wide.bmp", tools::MakeBmp24(400, 100, [](int, int) { return RGB(0, 0, 255); }));
    test::WriteFile("photo.JPG", Bytes(LcdGamesJpeg().begin(), LcdGamesJpeg().end()));
    // Has the right extension and the first two bytes of a bitmap, but no header after them, so
    // the name alone must not count as a picture.
    test::WriteFile("broken.bmp", Bytes{'B', 'M'});
    test::WriteFile("notes.txt", Bytes{'h', 'i'});

    TPicturePreview preview(nullptr);
    struct Row {
        const char* file;
        bool shown;
        const char* caption;
    };
    // One preview serves all rows, and their order matters: broken.bmp and notes.txt each follow a
    // picture, so a preview that kept the previous one would fail. The empty name stands for no
    // file selected.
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

}  // namespace
}  // namespace tamarell
