#pragma once
// The completion index of the contact engine: the active rows of the store held in memory, in the
// order of the answers (priority, then row id), with sorted keys for their names, e-mail addresses
// (and the parts after their first dot) and numbers. A filter finds its rows by binary search over
// the keys instead of reading the store, which keeps completion fast per keystroke with 100,000
// contacts. The engine's worker alone loads and reads it.
#include "Client/Contacts/ContactCollections.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <cstdint>
#include <vector>

class ContactStore;

class ContactIndex
{
public:
    // Reads every active row of the store; raises SQLite3Exception when the store fails.
    void load(ContactStore& store);
    void clear();
    size_t rowCount() const { return m_rows.size(); }

    // The elements of a completion, as the store's reference statements give them: every row whose
    // last name, display name or company begins with the text (ASCII letters without regard to case),
    // or by message type one of its e-mail addresses or the part after an address's first dot (types
    // 0, 1 and others), or one of its numbers by the phone comparison (2 fax, 3 voice box, 4 SMS).
    std::vector<CApiContactElementPtr> filter(const QString& text, int32_t msgType) const;

    // The same answer's first rows as the completion list orders them (by priority, then name and
    // address): the elements of the `rows` first contacts that have an address of the type (more when
    // contacts of the same priority and name stand at the edge), in the order `filter` gives them. Its
    // cost follows the matching contacts' number only in a pass over their keys; the elements made
    // are those of the first rows.
    // When many contacts match, the first rows are found by walking the contacts in the list's order
    // until they are complete, so that a short prefix costs what is shown; the count of the whole
    // answer is then a lower bound.
    struct FirstRows
    {
        std::vector<CApiContactElementPtr> elements;
        // Of the whole answer; when not all are given, at least more than the elements given and
        // either the whole answer's or more than twice the rows asked for.
        int32_t totalElements = 0;
        bool all = true;  // the elements are the whole answer
    };
    FirstRows filterFirst(const QString& text, int32_t msgType, size_t rows) const;

private:
    struct Row
    {
        int32_t id = 0;
        int32_t priority = 0;
        uint8_t defaultAddr = 2;
        bool hasImage = false;
        std::shared_ptr<const ContactNames> names;
        std::array<QString, 3> mails;
        std::array<QString, 3> faxes;
        QString voice, sms;
    };
    struct Key
    {
        uint32_t offset = 0;
        uint32_t length = 0;
        uint32_t row = 0;
    };
    enum KeySet { Names, Mails, Faxes, Voices, Smses, KeySetCount };

    void addKey(KeySet set, const QByteArray& bytes, uint32_t row);
    void sortKeys(std::vector<Key>& keys);
    void rankRows();
    // Marks the rows of the keys that begin with the prefix.
    void markPrefix(const std::vector<Key>& keys, const QByteArray& prefix) const;
    // How many keys begin with the prefix.
    size_t countPrefix(const std::vector<Key>& keys, const QByteArray& prefix) const;
    // Whether one of the row's names or e-mail keys begins with the prefix.
    bool rowHasPrefix(uint32_t row, QByteArrayView prefix) const;
    // The first rows by walking the list's order, looking at `budget` rows at most; false when the
    // budget did not suffice.
    bool walkFirst(const QByteArray& prefix, int32_t msgType, size_t rows, size_t budget, FirstRows& out) const;
    // Marks the rows whose number agrees with the typed text.
    void markNumbers(const std::vector<Key>& keys, const QByteArray& typed) const;
    QByteArrayView keyBytes(const Key& key) const;
    // Marks the rows that match; fills m_hits with them, in no order.
    void mark(const QString& text, int32_t msgType) const;
    // The elements of one row for the message type (none when it has no address of the type).
    int32_t elementCount(const Row& r, int32_t msgType) const;
    void addElements(const Row& r, int32_t msgType, std::vector<CApiContactElementPtr>& out) const;

    std::vector<Row> m_rows;
    QByteArray m_arena;
    std::array<std::vector<Key>, KeySetCount> m_keys;
    mutable std::vector<uint32_t> m_marks;
    mutable uint32_t m_generation = 0;
    mutable std::vector<uint32_t> m_hits;
    // By row: its place in the list's order by priority and folded name; rows of equal priority and
    // name share it.
    std::vector<uint32_t> m_group;
    // The rows in that order.
    std::vector<uint32_t> m_order;
    // By row: where its name and e-mail keys lie in the arena, one after the other, each followed by
    // kKeyEnd (a byte UTF-8 never holds).
    std::vector<std::pair<uint32_t, uint32_t>> m_textKeys;
    static constexpr char kKeyEnd = char(0xFF);
};
