#pragma once

#include <QObject>

class PersistentModel;

// What happens to the objects of one entity in a context, for views that keep
// rows of their own: an object joined the context, left it (deleted; it stays
// valid while the signal runs), or one of its stored properties or
// relationships changed.
class EntityEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void inserted(PersistentModel* object);
    void removed(PersistentModel* object);
    void objectChanged(PersistentModel* object);
};
