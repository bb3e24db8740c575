#include "ui/forms.h"

namespace enc {

std::unique_ptr<Forms> createForms() {
    auto forms = std::make_unique<Forms>();
    // The main window's creation reads no other window, so it can come first as it must.
    forms->Form1 = new TForm1(*forms);
    forms->main = forms->Form1;
    forms->Form2 = new TForm2(*forms);
    forms->Form3 = new TForm3(*forms);
    forms->Form4 = new TForm4;
    forms->Form5 = new TForm5(*forms);
    forms->Form6 = new TForm6(*forms);
    forms->Form7 = new TForm7(*forms);
    forms->Form8 = new TForm8(*forms);
    forms->Form9 = new TForm9(*forms);
    forms->Form10 = new TForm10(*forms);
    forms->Form11 = new TForm11;
    forms->Form12 = new TForm12;
    forms->Form13 = new TForm13(*forms);
    forms->Form14 = new TForm14;
    forms->Form14->setHiddenWhileShown({forms->Form1, forms->Form10});
    forms->Form15 = new TForm15(*forms);
    forms->Form16 = new TForm16(*forms);
    forms->Form17 = new TForm17(*forms);
    forms->Form18 = new TForm18(*forms);
    forms->Form19 = new TForm19(*forms);
    forms->queueWindow = new QueueWindow;
    forms->Form10->enlazar();
    return forms;
}

QList<QWidget*> Forms::all() const {
    return {Form1,  Form2,  Form3,  Form4,  Form5,  Form6,  Form7,  Form8,  Form9, Form10,
            Form11, Form12, Form13, Form14, Form15, Form16, Form17, Form18, Form19};
}

QList<QWidget*> Forms::translatedWindows() const {
    QList<QWidget*> windows = all();
    windows.removeLast();
    return windows;
}

Forms::~Forms() {
    // First: an encode still running goes back into the queue while the other windows exist.
    delete queueWindow;
    QList<QWidget*> windows = all();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) delete *it;
}

}  // namespace enc
