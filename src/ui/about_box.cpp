/*
 * Builds a fixed-size modal dialog whose label plays an animated image, or shows an error text in
 * its place. The widgets are made once in the constructor, while each show event runs FormShow,
 * which places the dialog and loads a new movie. The hide event only stops that movie; it is
 * deleted at the next showing.
 */
#include "ui/about_box.h"

#include <QGroupBox>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QScreen>

#include "lang/language.h"
#include "ui/help_links.h"

TForm4::TForm4(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("About"));
    setModal(true);
    setFixedSize(418, 379);

    GroupBox1 = new QGroupBox(QStringLiteral("Creditos"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(9, 8, 400, 322);
    flash = new QLabel(GroupBox1);
    flash->setObjectName(QStringLiteral("flash"));
    flash->setGeometry(15, 15, 370, 290);
    flash->setAlignment(Qt::AlignCenter);
    flash->setWordWrap(true);

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(171, 342, 75, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TForm4::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TForm4::hideEvent(QHideEvent* event) {
    if (movie_) movie_->stop();
    QDialog::hideEvent(event);
}

void TForm4::FormShow() {
    // The screen's own origin is added because a second monitor need not start at 0,0: a 420 wide
    // frame on a 1920 wide screen at x 1920 goes to 1920 + 750 = 2670.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - frameGeometry().width()) / 2,
             area.y() + (area.height() - frameGeometry().height()) / 2);
    }
    // The file is read again at each showing, so a replaced animation plays without a restart.
    delete movie_;
    const QString path = enc::aboutAnimationPath();
    movie_ = new QMovie(path, QByteArray(), this);
    // On failure movie_ still points to the invalid movie, so hideEvent can stop it and the next
    // showing deletes it.
    if (!movie_->isValid()) {
        flash->setMovie(nullptr);
        flash->setText(
            enc::messageText(QStringLiteral("M92"), QStringLiteral("No se puede mostrar la animación:")) +
            QLatin1Char('\n') + path);
        return;
    }
    movie_->setCacheMode(QMovie::CacheAll);
    flash->setMovie(movie_);
    movie_->jumpToFrame(0);
    movie_->start();
}
