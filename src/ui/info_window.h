#pragma once
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;

namespace enc {
struct Forms;
}

// "Datos utiles en la  Codificacion": bitrate, video size and credits frames, floating at the
// top right of the screen above every window while an encoder runs. It never takes the focus.
class TForm7 : public QDialog {
    Q_OBJECT
public:
    explicit TForm7(enc::Forms& forms, QWidget* parent = nullptr);

    QGroupBox *GroupBox1, *GroupBox2;
    QLineEdit *Edit1, *Edit2;                  // bitrate, video size
    QLineEdit *Edit3, *Edit4, *Edit5, *Edit6;  // credits frames

    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enc::Forms& forms_;
};
