#pragma once
// The scripting Dictionary in its text-compare form, for text values: keys
// keep their insertion order and are looked up without regard to case; the
// first spelling of a key stays.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace rt {

class TextDictionary {
public:
    bool Exists(const QString& key) const;
    // Adds the key unless present; false when it was there already.
    bool Add(const QString& key, const QString& value);
    // Replaces the value of a present key, else adds it.
    void Set(const QString& key, const QString& value);
    // The value, empty for a missing key (which is not added).
    QString Value(const QString& key) const;
    // Reading a missing key adds it with an empty value, as the scripting
    // dictionary's Item does.
    QString Item(const QString& key);
    bool Remove(const QString& key);
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    const QList<QPair<QString, QString>>& Items() const { return items_; }

private:
    QList<QPair<QString, QString>> items_;
    QHash<QString, int> index_; // folded key -> position
};

} // namespace rt
