/*
 * Keeps window tests from waiting on a person: error messages, links and chooser runs end in lists
 * and counters that the test can read. SetUp installs the link recorder before it builds the
 * window, and TearDown takes both away in reverse. A test queues its answers first and then
 * clicks; a chooser run takes the oldest answer, or cancels when none is left.
 */
#include "tests/ui/WindowFixture.h"

#include "ui/toolkit/TButtonControl.h"
#include "ui/toolkit/TOpenPictureDialog.h"

#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

namespace tamarell::test {

bool BusyCursorShown()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

ErrorBoxRecorder::ErrorBoxRecorder()
{
    // The handler captures this, so the recorder must stay in place until its destructor puts the
    // previous handler back.
    previous_ = TApplication::Instance()->SetErrorBox([this](const QString& caption, const QString& text) {
        boxes.push_back({caption, text, BusyCursorShown()});
    });
}

ErrorBoxRecorder::~ErrorBoxRecorder() { TApplication::Instance()->SetErrorBox(previous_); }

void WindowTest::SetUp()
{
    previousOpener_ = SetUrlOpener([this](const QUrl& url) {
        opened_.push_back(url);
        return openerAnswer_;
    });
    window_ = std::make_unique<BorderWindow>();
    window_->PictureChooser->SetRunner([this](QFileDialog&) -> std::optional<QString> {
        ++chooserRuns_;
        if (answers_.empty())
            return std::nullopt;
        const QString answer = answers_.front();
        answers_.pop_front();
        // A null string was queued for a cancel; an empty but non-null name still counts as a
        // choice.
        if (answer.isNull())
            return std::nullopt;
        return answer;
    });
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
}

void WindowTest::TearDown()
{
    window_.reset();
    SetUrlOpener(previousOpener_);
}

void WindowTest::Click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }

void WindowTest::Choose(const std::optional<QString>& fileName)
{
    Answer(fileName);
    Click(window_->SelectPictureButton);
}

bool WindowTest::CreateBold() const { return window_->CreateButton->font().bold(); }

QString WindowTest::InFolder(const char* name) const
{
    return QString::fromStdString((folder_.Path() / name).string());
}

}  // namespace tamarell::test
