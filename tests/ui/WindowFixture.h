// A fresh window in a folder of its own, with the error box, the picture
// chooser and the mail link replaced by recorders.
#pragma once

#include "tests/support/TempFolder.h"
#include "ui/BorderWindow.h"
#include "ui/toolkit/Shell.h"
#include "ui/toolkit/TApplication.h"

#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <ostream>

// Test failures print strings as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace tamarell::test {

// Whether the application shows the busy cursor.
bool BusyCursorShown();

struct ShownBox {
    QString caption;
    QString text;
    bool busyCursor;  // the busy cursor showed over it
};

// Replaces the application's error box while it lives.
class ErrorBoxRecorder {
public:
    ErrorBoxRecorder();
    ~ErrorBoxRecorder();
    std::vector<ShownBox> boxes;

private:
    TApplication::ErrorBox previous_;
};

class WindowTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Clicks as the user does, through the application's event dispatch.
    static void Click(QWidget* control);
    // The next chooser run picks `fileName`; std::nullopt cancels.
    void Answer(const std::optional<QString>& fileName) { answers_.push_back(fileName.value_or(QString())); }
    // SelectPictureButton with one answer queued.
    void Choose(const std::optional<QString>& fileName);
    bool CreateBold() const;
    // Full path of a name in the test's folder.
    QString InFolder(const char* name) const;

    TempFolder folder_;
    ErrorBoxRecorder errors_;
    std::vector<QUrl> opened_;
    bool openerAnswer_ = true;  // whether a program takes the links opened
    int chooserRuns_ = 0;
    std::unique_ptr<BorderWindow> window_;

private:
    std::deque<QString> answers_;  // a null string cancels
    UrlOpener previousOpener_;
};

}  // namespace tamarell::test
