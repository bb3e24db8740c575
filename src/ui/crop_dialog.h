#pragma once
#include <QDialog>

#include "source/autocrop.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace enc {
class UpDown;
struct Forms;
}  // namespace enc

// "Crop": crop edges by hand (or find them) while the main preview shows the cropped margins, and
// tune the output size with its aspect error. Stays on top, not modal; closes only through OK.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(enc::Forms& forms);

    enc::UpDown *UpDown1, *UpDown2, *UpDown3, *UpDown4;  // top, left, bottom, right crop
    QLineEdit *Edit14, *Edit16, *Edit17, *Edit18;
    QPushButton* Button1;  // "Autocrop"
    QGroupBox* GroupBox2;  // "AR Error"
    QLabel *Label5, *Label6, *Label7, *Label8, *Label9,
        *Label10;  // "Ancho", "Alto", "Error", "%", "Mod", "Mod"
    QLineEdit *Edit33, *Edit34, *Edit31;
    enc::UpDown *UpDown5, *UpDown6;
    QComboBox *ComboBox8, *ComboBox9;
    QPushButton* BitBtn1;

    // The main window's reset: the "AR Error" group disabled and its boxes emptied.
    void disableAspectErrorGroup();
    // "Calcular" puts the modulo lists back to 32 and 16 and the arrows' steps with them.
    void presetModulos();

    // --- event handlers -------------------------------------------------------------
    void FormCreate();
    void FormShow();
    void UpDown1Click();
    void UpDown2Click();
    void UpDown3Click();
    void UpDown4Click();
    void Button1Click();
    void BitBtn1Click();
    void UpDown5Click();
    void UpDown6Click();
    void ComboBox8Change();
    void ComboBox9Change();

public slots:
    // Escape does not close the dialog: only OK does.
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void connectHandlers();
    // The crop the four arrows show.
    enc::CropEdges currentCrop() const;
    void cropArrowClicked(enc::UpDown* arrows, QLineEdit* box, int enc::CropEdges::*edge);
    void paintCropBands();
    void fillCropBoxes();

    enc::Forms& forms_;
};
