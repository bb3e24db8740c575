/*
 * Declares a plain dialog that adds only a constructor to QDialog.
 */
#pragma once
#include <QDialog>

class TForm12 : public QDialog {
    Q_OBJECT
public:
    explicit TForm12(QWidget* parent = nullptr);
};
