#pragma once

#include <QObject>

class QAbstractItemView;

namespace zeptora {

// Tells screen readers that the focus is on a view's current item whenever the view takes the focus.
// Qt tells them only that the view has it, and Orca then reads "list with 2 items" but no item; Qt
// names the item only when the current one changes later. A child of the view.
class CurrentItemFocus : public QObject {
    Q_OBJECT
public:
    explicit CurrentItemFocus(QAbstractItemView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tell();

    QAbstractItemView* m_view;
};

} // namespace zeptora
