#pragma once
// What the owner of a tab view may answer. A delegate is any QObject that also derives from this
// class; every hook it does not override counts as not answered, as does a delegate that does not
// derive from it at all.
#include <optional>

class QWidget;

class CTabViewProtocol
{
public:
    virtual ~CTabViewProtocol() = default;

    // Asked before the row changes the page, with the page shown now. False refuses the change;
    // no value: the delegate does not answer the hook.
    virtual std::optional<bool> tabviewWillChange(QWidget* page) { return std::nullopt; }
    // Asked after the row changed the page, with the page shown now (CTabView only). False makes the
    // view move on to the following page; no value: the delegate does not answer the hook.
    virtual std::optional<bool> tabviewDidChange(QWidget* page) { return std::nullopt; }
    // Told after every click on the row, whether the change was refused or not.
    virtual void setNeedsDisplay(bool needed) {}
    // The shown page changed, however it was chosen (CTabViewClient, whose delegate is also the
    // delegate of its pages).
    virtual void tabViewDidSelectTabViewItem(QWidget* page) {}
};
