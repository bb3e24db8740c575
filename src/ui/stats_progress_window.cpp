#include "ui/stats_progress_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <algorithm>

TForm11::TForm11(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form11"));
    setWindowTitle(QStringLiteral("Analizando Archivo STATS"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, (kTicks - 1) * 10);
    ProgressBar1->setGeometry(12, 14, 296, 20);
    setFixedSize(320, 48);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &TForm11::Timer1Timer);
}

void TForm11::esperar(QWidget* window, int pauseMs) {
    window_ = window;
    ticks_ = 0;
    counting_ = true;
    ProgressBar1->setValue(0);
    if (window_) window_->setEnabled(false);
    show();
    raise();
    Timer1->start(std::max(1, pauseMs / kTicks));
}

void TForm11::terminar() { finish(false); }

void TForm11::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect area = s->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

void TForm11::Timer1Timer() {
    ProgressBar1->setValue(std::min(ProgressBar1->maximum(), ProgressBar1->value() + 10));
    if (++ticks_ >= kTicks) Timer1->stop();
}

void TForm11::finish(bool byUser) {
    if (!counting_) return;
    counting_ = false;
    Timer1->stop();
    if (window_) window_->setEnabled(true);
    hide();
    if (byUser) emit stopped();
}

void TForm11::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
    finish(true);
}

void TForm11::reject() { finish(true); }
