#pragma once
#include <QGroupBox>
#include <functional>

#include "ui/open_film.h"
#include "ui/updown.h"

class QComboBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace enc {
struct Forms;

// The main window's box "Otros datos (Usuarios avanzados)" and the tuning of the plan around it:
// the advanced aspect data, the result and advanced size arrows, the modulo lists, the aspect
// error with its colour, and the compressibility estimate that follows the result size. The
// crop dialog's "AR Error" group mirrors the advanced size and error.
class AdvancedSizePanel : public QGroupBox {
    Q_OBJECT
public:
    // The main window's controls the tuning works on.
    struct ResultBoxes {
        QLineEdit *Edit12, *Edit13;  // result width and height
        UpDown *flechares, *UpDown3;
        QLineEdit *Edit19, *Edit39, *Edit40, *Edit41;
        QRadioButton* RadioButton1;  // 4:3 source
        QGroupBox* GroupBox5;        // the credits box that shares the place
    };
    // What the panel asks of the window it sits in.
    class Host {
    public:
        virtual ~Host() = default;
        virtual bool planComputed() const = 0;
        virtual void paintResult() = 0;
        virtual void runEvent(const std::function<void()>& handler) = 0;
    };

    AdvancedSizePanel(QWidget* parent, const ResultBoxes& boxes, OpenFilm& film, Forms& forms, Host& host);

    QTabWidget* PageControl4;
    QLineEdit *Edit29, *Edit30, *Edit32, *Edit37, *Edit35, *Edit38, *Edit36;
    QLineEdit *Edit33, *Edit34, *Edit31;
    UpDown *UpDown1, *UpDown2;
    QComboBox *ComboBox8, *ComboBox9;

    void fijaravanzado();
    void estadoavanzado();
    void calcular_compresibilidad();
    // Shown once a plan for the open film is made; hidden at start.
    void setAdvancedHidden(bool hidden) { advancedHidden_ = hidden; }
    bool advancedHidden() const { return advancedHidden_; }
    // Once the user sets the advanced size, it no longer follows the result size.
    bool advancedSizeHeld() const { return advancedSizeHeld_; }
    // A new plan: the modulos back at 32 and 16, the advanced size follows the result again.
    void presetModulos();
    // The crop dialog's mirror: its arrows and lists set these and run their handlers.
    void setAdvancedWidth(int width);
    void setAdvancedHeight(int height);
    void setWidthModulo(int index);
    void setHeightModulo(int index);

private:
    void buildLayout();
    void connectHandlers();
    void fijaravanzado2();
    void actualizaravanzado();
    void showAspectError(double errorPercent);
    void flecharesClick(UpDown::Direction direction);
    void UpDown1Click();
    void UpDown2Click();
    void UpDown3Click(UpDown::Direction direction);
    void ComboBox8Change();
    void ComboBox9Change();
    void Edit12Change();
    void Edit13Change();

    QLineEdit *Edit12, *Edit13;
    UpDown *flechares, *UpDown3;
    QLineEdit *Edit19, *Edit39, *Edit40, *Edit41;
    QRadioButton* RadioButton1;
    QGroupBox* GroupBox5;
    OpenFilm& film_;
    Forms& forms_;
    Host& host_;
    bool advancedHidden_ = true;
    bool advancedSizeHeld_ = false;
};

}  // namespace enc
