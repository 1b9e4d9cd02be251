// The application object's error box: how failures from handlers and from
// starting are shown, and what the program does after them.
#include "files/Exception.h"
#include "tests/ui/WindowFixture.h"
#include "ui/toolkit/TApplication.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace tamarell {
namespace {

using test::ErrorBoxRecorder;

// A control whose click handler fails the way it is told, run the way the
// window's own controls run their handlers.
class FailingControl : public QWidget {
public:
    std::function<void()> fail;

protected:
    // The handler runs inside Guard, so this control takes the guarded path, while
    // UnguardedReceiver below leaves its exceptions to the dispatch.
    void mousePressEvent(QMouseEvent*) override { TApplication::Guard(fail); }
};

// An object whose event handler throws straight into the event dispatch.
class UnguardedReceiver : public QObject {
public:
    std::function<void()> fail;

protected:
    bool event(QEvent* event) override
    {
        // Only User events call the handler. Other events that Qt sends to the object go to the
        // base class and cannot throw by accident.
        if (event->type() == QEvent::User)
            fail();
        return QObject::event(event);
    }
};

// The message is what the handler throws; shown is the text expected in the box once the period
// rule has been applied.
struct PeriodCase {
    const char* message;
    const char* shown;
};

// The period goes on when the last character sorts after "." and not when
// it is "." or sorts before it.
const PeriodCase kPeriodCases[] = {
    {"Can only modify an image if it contains a bitmap", "Can only modify an image if it contains a bitmap."},
    {"Cannot open file a.bmp (No such file or directory)", "Cannot open file a.bmp (No such file or directory)"},
    {"Unknown picture file extension (.gif)", "Unknown picture file extension (.gif)"},
    {"Already a sentence.", "Already a sentence."},
    {"Ends in a space ", "Ends in a space "},
    {"Ends in a comma,", "Ends in a comma,"},
    {"Ends in a slash/", "Ends in a slash/."},
    {"JPEG error #53", "JPEG error #53."},
    {"", ""},
};

TEST(ErrorBox, ShowsAHandlersExceptionWithThePeriodRuleUnderTheTitle)
{
    ErrorBoxRecorder recorder;
    FailingControl control;
    control.resize(20, 20);
    control.show();
    for (const PeriodCase& row : kPeriodCases) {
        // Capturing the row by reference is enough, because mouseClick delivers the click before
        // it returns and the handler is replaced in the next round.
        control.fail = [&] { throw EInvalidGraphic(row.message); };
        QTest::mouseClick(&control, Qt::LeftButton);
    }
    // The loop below indexes the boxes, so a wrong count has to end the test here.
    ASSERT_EQ(recorder.boxes.size(), std::size(kPeriodCases));
    for (std::size_t i = 0; i < std::size(kPeriodCases); ++i) {
        EXPECT_EQ(recorder.boxes[i].caption, "Tamarell");
        EXPECT_EQ(recorder.boxes[i].text.toStdString(), kPeriodCases[i].shown) << kPeriodCases[i].message;
    }
}

TEST(ErrorBox, AFailureWithoutAMessageOfOursShowsAnEmptyBox)
{
    ErrorBoxRecorder recorder;
    FailingControl control;
    control.resize(20, 20);
    control.show();
    control.fail = [] { throw std::runtime_error("internal detail"); };
    QTest::mouseClick(&control, Qt::LeftButton);
    // An int has no what() and no base class, so only a catch for everything can take it.
    control.fail = [] { throw 42; };
    QTest::mouseClick(&control, Qt::LeftButton);
    ASSERT_EQ(recorder.boxes.size(), 2u);
    for (const test::ShownBox& box : recorder.boxes) {
        EXPECT_EQ(box.caption, "Tamarell");
        EXPECT_EQ(box.text, "");
    }
}

// Memory running out is the one failure without a message of ours that the
// user can act on, wherever it escapes: a handler, the event dispatch, start-up.
TEST(ErrorBox, MemoryRunningOutSaysSo)
{
    ErrorBoxRecorder recorder;
    FailingControl control;
    control.resize(20, 20);
    control.show();
    control.fail = [] { throw std::bad_alloc(); };
    QTest::mouseClick(&control, Qt::LeftButton);
    // This type derives from std::bad_alloc, so it must give the same text as a plain one.
    control.fail = [] { throw std::bad_array_new_length(); };
    QTest::mouseClick(&control, Qt::LeftButton);
    UnguardedReceiver receiver;
    receiver.fail = [] { throw std::bad_alloc(); };
    // sendEvent delivers at once and leaves ownership with the caller, so the event can live on
    // the stack.
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&receiver, &event);
    // The start-up function throws, so Run must return 0 here instead of waiting in its loop.
    EXPECT_EQ(TApplication::Instance()->Run([] { throw std::bad_alloc(); }), 0);
    // Two clicks, one sent event and one start-up make four boxes.
    ASSERT_EQ(recorder.boxes.size(), 4u);
    for (const test::ShownBox& box : recorder.boxes) {
        EXPECT_EQ(box.caption, "Tamarell");
        EXPECT_EQ(box.text, "Out of memory.");
    }
}

TEST(ErrorBox, TheLoopGoesOnAfterAFailure)
{
    ErrorBoxRecorder recorder;
    FailingControl control;
    control.resize(20, 20);
    control.show();
    int calls = 0;
    // The first click throws and the second returns normally, which gives two calls but one box.
    control.fail = [&] {
        if (++calls == 1)
            throw Exception("First");
    };
    QTest::mouseClick(&control, Qt::LeftButton);
    QTest::mouseClick(&control, Qt::LeftButton);
    bool timerRan = false;
    // The timer can fire only from an event loop, so this shows that events are still processed
    // after the failure.
    QTimer::singleShot(0, [&] { timerRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return timerRan; }, 2000));
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, "First.");
}

// Handlers are guarded where they are connected; the dispatch itself is the
// last line of defence for one that is not.
TEST(ErrorBox, TheEventDispatchCatchesWhatAnUnguardedHandlerThrows)
{
    ErrorBoxRecorder recorder;
    UnguardedReceiver receiver;
    receiver.fail = [] { throw EInvalidOperation("Can only modify an image if it contains a bitmap"); };
    QEvent event(QEvent::User);
    // The throw skips the return in the receiver's event method, so the false comes from the
    // dispatch that caught it.
    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &event));
    receiver.fail = [] { throw std::logic_error("internal"); };
    // A posted event belongs to Qt, which deletes it after delivery, so it is made with new. It
    // arrives only when the loop inside qWaitFor runs.
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.boxes.size() == 2; }, 2000));
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[0].caption, "Tamarell");
    EXPECT_EQ(recorder.boxes[0].text, "Can only modify an image if it contains a bitmap.");
    EXPECT_EQ(recorder.boxes[1].text, "");
}

struct StartUpCase {
    // The name only labels failed expectations, since the rows share one loop.
    const char* name;
    std::function<void()> startUp;
    const char* shown;
};

TEST(ErrorBox, TheRealBoxShowsTheTextAsItIsWithOneOkButton)
{
    // File names reach messages: markup in one must show as typed.
    TApplication& application = *TApplication::Instance();
    // SetErrorBox returns the handler it replaces. Setting an empty one and putting the old one
    // back at once is how the test gets hold of the real box.
    const TApplication::ErrorBox real = application.SetErrorBox({});
    application.SetErrorBox(real);
    QString caption, text;
    Qt::TextFormat format = Qt::AutoText;
    int buttons = 0;
    bool modal = false;
    // The real box blocks in a loop of its own, so the code that reads and closes it is queued
    // beforehand and runs from inside that loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        format = box->textFormat();
        buttons = static_cast<int>(box->buttons().size());
        modal = box->windowModality() == Qt::ApplicationModal && box->icon() == QMessageBox::Critical;
        // Closing the box ends its loop and lets the call to real return; the values copied above
        // are checked after that.
        box->accept();
    });
    // With AutoText, Qt would take the tag for markup. text() gives back the raw string in either
    // case, so the check on the format is the one that proves the tag is displayed as typed.
    real("Tamarell", "Unknown picture file extension (.<b>x</b>)");
    EXPECT_EQ(caption, "Tamarell");
    EXPECT_EQ(text, "Unknown picture file extension (.<b>x</b>)");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(modal);
}

TEST(StartUp, AFailureIsShownAndTheProgramEndsWithExitCodeZero)
{
    // "Cannot start" ends in a letter, which sorts after ".", and so gains a period. The
    // runtime_error and the int carry no text meant for the user and give an empty box.
    const StartUpCase cases[] = {
        {"our exception", [] { throw EFileError("Cannot start"); }, "Cannot start."},
        {"another exception", [] { throw std::runtime_error("not for the user"); }, ""},
        {"no memory", [] { throw std::bad_alloc(); }, "Out of memory."},
        {"not an exception class", [] { throw 7; }, ""},
    };
    for (const StartUpCase& row : cases) {
        // A new recorder for each row starts with no boxes, so one box per failed start can be
        // checked.
        ErrorBoxRecorder recorder;
        EXPECT_EQ(TApplication::Instance()->Run(row.startUp), 0) << row.name;
        ASSERT_EQ(recorder.boxes.size(), 1u) << row.name;
        EXPECT_EQ(recorder.boxes[0].caption, "Tamarell") << row.name;
        EXPECT_EQ(recorder.boxes[0].text.toStdString(), row.shown) << row.name;
    }
}

}  // namespace
}  // namespace tamarell
