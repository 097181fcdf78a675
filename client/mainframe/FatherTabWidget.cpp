#include "mainframe/FatherTabWidget.h"

FatherTabWidget::FatherTabWidget(QWidget* parent)
    : QWidget(parent)
{
}

FatherTabWidget::~FatherTabWidget() = default;

void FatherTabWidget::RestoreLastPage()
{
}
