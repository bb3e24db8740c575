#include "ui/updown.h"

#include <QBoxLayout>
#include <QToolButton>
#include <algorithm>

namespace enc {

UpDown::UpDown(Orientation orientation, QWidget* parent) : QWidget(parent) {
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    QBoxLayout* layout = nullptr;
    if (orientation == Orientation::Vertical) {
        up_->setArrowType(Qt::UpArrow);
        down_->setArrowType(Qt::DownArrow);
        layout = new QVBoxLayout(this);
        layout->addWidget(up_);
        layout->addWidget(down_);
    } else {
        up_->setArrowType(Qt::RightArrow);
        down_->setArrowType(Qt::LeftArrow);
        layout = new QHBoxLayout(this);
        layout->addWidget(down_);
        layout->addWidget(up_);
    }
    for (QToolButton* b : {up_, down_}) {
        b->setAutoRepeat(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(up_, &QToolButton::clicked, this, [this] { press(Direction::Up); });
    connect(down_, &QToolButton::clicked, this, [this] { press(Direction::Down); });
}

void UpDown::setPosition(int position) { position_ = std::clamp(position, minimum_, maximum_); }

void UpDown::setRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    position_ = std::clamp(position_, minimum_, maximum_);
}

void UpDown::press(Direction direction) {
    const int step = direction == Direction::Up ? increment_ : -increment_;
    position_ = std::clamp(position_ + step, minimum_, maximum_);
    emit clicked(direction);
}

}  // namespace enc
