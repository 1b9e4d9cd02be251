// A text label as the window's layout describes it: opaque (it paints its
// rectangle in the window's background first), plain text from its top-left
// corner, and an optional click handler.
#pragma once

#include <QLabel>

#include <functional>

namespace tamarell {

class TLabelControl : public QLabel {
public:
    TLabelControl(const QString& caption, QWidget* parent);

    // Runs on a left click released inside the label; what it throws goes
    // to the application's error box.
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

}  // namespace tamarell
