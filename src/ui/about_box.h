#pragma once
#include <QDialog>

class QGroupBox;
class QLabel;
class QMovie;
class QPushButton;

// The about box: the credits animation and OK. Each showing centres it on the screen and plays
// the animation from its first frame.
class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    QLabel* flash;  // plays the animation (a missing file is named in its place)
    QPushButton* BitBtn1;

    QMovie* movie() const { return movie_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FormShow();
    QMovie* movie_ = nullptr;
};
