#include "ui/toolkit/TApplication.h"

#include "files/Exception.h"

#include <QIcon>
#include <QMessageBox>
#include <QWidget>

#include <new>

namespace tamarell {
namespace {

// What the box says when memory ran out: the toolkit's own failures carry no
// message for the user, but this one the user can act on.
constexpr char kOutOfMemory[] = "Out of memory";

void ShowMessageBox(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    // Messages carry file names: show them as typed, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

QString MessageOf(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const Exception& exception) {
        return QString::fromStdString(ErrorBoxText(exception.Message()));
    } catch (const std::bad_alloc&) {
        return QString::fromStdString(ErrorBoxText(kOutOfMemory));
    } catch (...) {
        // Not one of ours: its text, if any, was not written for the user.
    }
    return QString();
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv), errorBox_(ShowMessageBox) {}

TApplication::~TApplication() = default;

TApplication* TApplication::Instance() { return dynamic_cast<TApplication*>(QCoreApplication::instance()); }

void TApplication::SetTitle(const QString& title)
{
    title_ = title;
    // Not the display name: the toolkit would append that to every window caption.
    setApplicationName(title);
}

void TApplication::SetIcon(const QIcon& icon) { setWindowIcon(icon); }

int TApplication::Run(const std::function<void()>& startUp)
{
    try {
        startUp();
        if (mainForm_) {
            mainForm_->show();
            exec();
        }
    } catch (...) {
        ShowException(std::current_exception());
    }
    return 0;
}

void TApplication::ShowException(std::exception_ptr failure)
{
    // A box that fails to show (no memory left even for its text) must not
    // take the program down with it.
    try {
        errorBox_(title_, MessageOf(failure));
    } catch (...) {
    }
}

TApplication::ErrorBox TApplication::SetErrorBox(ErrorBox box)
{
    ErrorBox previous = std::move(errorBox_);
    errorBox_ = box ? std::move(box) : ErrorBox(ShowMessageBox);
    return previous;
}

void TApplication::Guard(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        if (TApplication* application = Instance())
            application->ShowException(std::current_exception());
    }
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
        return false;
    }
}

}  // namespace tamarell
