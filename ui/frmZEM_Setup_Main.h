#pragma once
#include <QWidget>

class frmZEM_Setup_Main : public QWidget {
    Q_OBJECT
public:
    explicit frmZEM_Setup_Main(QWidget* parent = nullptr);
    void Form_Load();
};
