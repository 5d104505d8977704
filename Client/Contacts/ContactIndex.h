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
#include <functional>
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
    // A whole answer that `superseded` (asked now and then) declares of no use any more ends early,
    // with no elements.
    std::vector<CApiContactElementPtr> filter(const QString& text, int32_t msgType,
                                              const std::function<bool()>& superseded = {}) const;

    // The same answer's first rows as the completion list orders them (by priority, then name and
    // address): the elements of the `rows` first contacts that have an address of the type (more when
    // contacts of the same priority and name stand at the edge), in the order `filter` gives them. Its
    // cost follows the rows asked for, not the matching contacts: the matching keys are taken from
    // their sorted ranges by rank, through a tree of the least rank of each run of keys.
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
    // A run of keys that match, the numbers among them by the phone comparison too.
    struct KeyRange
    {
        KeySet set = Names;
        size_t from = 0, to = 0;
        bool numbers = false;
    };
    // The runs of keys that match the typed text for the message type.
    std::vector<KeyRange> matchingRanges(const QByteArray& typed, int32_t msgType) const;
    // Whether the number key agrees with the typed text by the phone comparison.
    bool numberAgrees(const Key& key, const QByteArray& typed) const;
    // Builds, per key set, the least rank of each block of keys and of each pair of nodes above.
    void buildRankTrees();
    QByteArrayView keyBytes(const Key& key) const;
    // Marks the rows that match; fills m_hits with them, in no order. False when superseded.
    bool mark(const QString& text, int32_t msgType, const std::function<bool()>& superseded = {}) const;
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
    // Per key set, a tree over blocks of kRankBlock keys (leaves from `leaves` on), each node the least
    // rank (m_group) of the rows of its keys; padding holds kNoRank.
    struct RankTree
    {
        std::vector<uint32_t> nodes;
        size_t leaves = 0;
    };
    std::array<RankTree, KeySetCount> m_rankTrees;
    static constexpr size_t kRankBlock = 16;
    static constexpr uint32_t kNoRank = UINT32_MAX;
};
