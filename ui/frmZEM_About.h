#pragma once
#include <QWidget>

class QLabel;
class QPushButton;

// The About box: the tool's version, a credits line and the installed game's
// version. Modeless, without an owner; the main window makes it transient for
// itself, so that the window manager keeps it above. OK closes and deletes it.
class frmZEM_About : public QWidget {
    Q_OBJECT
public:
    // scale: the main window's layout scale, raised here if a text needs it.
    explicit frmZEM_About(double scale = 1.0);

    void Form_Load();
    void btnZEM_OK_Click();

    double LayoutScale() const { return scale_; }

    QLabel* lblZEM_Setup = nullptr;
    QLabel* lblZEM_About = nullptr;
    QLabel* lblZEM_Version = nullptr;
    QPushButton* btnZEM_OK = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillAboutTexts();
    static QString ReadGameRevision();
    void LayoutControls();
    bool TextsFitAllLanguages();
    bool CurrentTextsFit() const;
    int Px(int twips) const;
    void Place(QWidget* w, int left, int top, int width, int height) const;

    double scale_;
    bool centred_ = false;
};
