#pragma once
#include <QDialog>

class QComboBox;

// "Optimizacion por Avisynth": separate filters for slow, medium and fast scenes.
class TForm13 : public QDialog {
    Q_OBJECT
public:
    explicit TForm13(QWidget* parent = nullptr);

    QComboBox* ComboBox1;  // Convolution3D preset, slow scenes
    QComboBox* ComboBox2;  // medium scenes
    QComboBox* ComboBox3;  // fast scenes
};
