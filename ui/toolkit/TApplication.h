// The application object: title, icon, the error box, and the message loop
// that catches whatever a handler lets escape.
#pragma once

#include <QApplication>
#include <QIcon>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

class QWidget;

namespace tamarell {

class TApplication : public QApplication {
public:
    // Shows one failure: the box's caption and text. The default is a modal
    // message box with the error icon and one OK button; tests replace it to
    // read what would have been shown.
    using ErrorBox = std::function<void(const QString& caption, const QString& text)>;

    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // The running application, or nullptr before one is made.
    static TApplication* Instance();

    // The title names the program in the task bar and captions every error box.
    QString Title() const { return title_; }
    void SetTitle(const QString& title);
    void SetIcon(const QIcon& icon);

    // Creates the main window. The application owns it from then on.
    template <class Form>
    Form* CreateForm(auto&&... arguments)
    {
        auto form = std::make_unique<Form>(std::forward<decltype(arguments)>(arguments)...);
        Form* created = form.get();
        mainForm_ = std::move(form);
        return created;
    }
    QWidget* MainForm() const { return mainForm_.get(); }

    // Runs the start-up steps, shows the main window and runs the message
    // loop until the window is closed. A failure in start-up, or one that
    // escapes the loop, is shown in the error box. The exit code is 0 either way.
    int Run(const std::function<void()>& startUp);

    // Shows a failure in the error box: the message of one of our exceptions
    // with the error box's ending, "Out of memory." when memory ran out
    // (std::bad_alloc), or an empty text for any other failure, which carries
    // no message meant for the user.
    void ShowException(std::exception_ptr failure);
    ErrorBox SetErrorBox(ErrorBox box);

    // Runs an event handler; whatever it throws is shown in the error box and
    // the message loop goes on. Handlers are wrapped this way where they are
    // connected, so that no exception unwinds through the toolkit's frames.
    static void Guard(const std::function<void()>& handler);

    // The last line of defence for handlers reached through event dispatch
    // that were not wrapped.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QString title_;
    ErrorBox errorBox_;
    std::unique_ptr<QWidget> mainForm_;
};

}  // namespace tamarell
