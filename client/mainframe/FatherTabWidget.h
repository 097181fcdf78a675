#pragma once
// Main window. This build carries only what start-up calls; the tabbed main window with
// its pages and the logic bridge replaces it.

#include <QWidget>

class FatherTabWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FatherTabWidget(QWidget* parent = nullptr);
    ~FatherTabWidget() override;

    // Opens the start pages (Basic/Init, Basic/RecoverPreview); called once before show.
    void RestoreLastPage();
};
