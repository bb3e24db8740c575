#pragma once
// "Analizando Archivo STATS": shown during the short pause between the end of the optimizer's
// first pass and the reading of its statistics. It stays above the other windows and keeps the
// optimizer window disabled while it counts.
#include <QDialog>
#include <QPointer>

class QProgressBar;
class QTimer;

class TForm11 : public QDialog {
    Q_OBJECT
public:
    explicit TForm11(QWidget* parent = nullptr);

    QProgressBar* ProgressBar1;
    QTimer* Timer1;

    static constexpr int kTicks = 6;

    // Counts the pause (six ticks over PAUSEMS) with WINDOW disabled, until terminar().
    void esperar(QWidget* window, int pauseMs);
    void terminar();

signals:
    // The user closed the window during the pause.
    void stopped();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Timer1Timer();
    void finish(bool byUser);

    QPointer<QWidget> window_;
    int ticks_ = 0;
    bool counting_ = false;
};
