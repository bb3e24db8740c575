#pragma once
#include <QWidget>

class QToolButton;

namespace enc {

// An arrow pair with a position, a range and a step, like the classic up-down control.
// Clicking an arrow moves the position by the step (clamped) and emits clicked(); setting the
// position, range or step by program emits nothing.
class UpDown : public QWidget {
    Q_OBJECT
public:
    enum class Direction { Up, Down };
    enum class Orientation { Vertical, Horizontal };

    explicit UpDown(Orientation orientation, QWidget* parent = nullptr);

    int position() const { return position_; }
    void setPosition(int position);
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    void setRange(int minimum, int maximum);
    int increment() const { return increment_; }
    void setIncrement(int increment) { increment_ = increment; }

    // What a user click on one arrow does (tests call it through the real buttons).
    void press(Direction direction);
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

signals:
    void clicked(enc::UpDown::Direction direction);

private:
    QToolButton* up_;
    QToolButton* down_;
    int position_ = 0;
    int minimum_ = 0;
    int maximum_ = 100;
    int increment_ = 1;
};

}  // namespace enc
