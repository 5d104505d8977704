#pragma once
// A library opened when first needed instead of by the program's loader, so that a program that
// never needs it starts without mapping it and the libraries it links. Never closed: what it made
// stays valid to the program's end.
#include <QByteArray>
#include <QtGlobal>

class SharedLibrary
{
public:
    // Whose symbols answer the library's own lookups first: the program's (and the libraries it
    // links), as for any library, or the library's own and those it links.
    enum class Binding { ProgramFirst, OwnFirst };

    // Opens the library by its file name: a system library's soname (which CMake hands over), or a
    // path.
    explicit SharedLibrary(const char* fileName, Binding binding = Binding::ProgramFirst);

    bool isOpen() const { return m_handle != nullptr; }

    // Points `entry` at the symbol of that name in the library or in one it links; false, with the
    // name in error(), when there is none.
    template <typename T>
    bool resolve(T*& entry, const char* name)
    {
        entry = reinterpret_cast<T*>(symbol(name));
        return entry != nullptr;
    }

    // The loader's reason for the first failure.
    const QByteArray& error() const { return m_error; }

    // A table of the library's functions with a `loaded` flag, filled by `fill(library, table)`, which
    // answers whether it found them all (QORVEL_RESOLVE_INTO resolves one of an X-macro list). With the
    // library or one function missing the table comes back empty, not loaded, and the reason goes to
    // the log.
    // A system library binds to its own first: most of its lookups are calls between its own
    // functions, which then need not pass the program's libraries, and none of its names can be
    // taken by a like-named function of another library in the program.
    template <typename Table, typename Fill>
    static Table loadTable(const char* soname, Fill fill)
    {
        SharedLibrary library(soname, Binding::OwnFirst);
        Table table;
        if (library.isOpen() && fill(library, table)) {
            table.loaded = true;
            return table;
        }
        qWarning("cannot load %s: %s", soname, library.error().constData());
        return Table{};
    }

private:
    void* symbol(const char* name);

    void* m_handle = nullptr;
    QByteArray m_error;
};

// A table's entry for a function of that name, of its type.
#define QORVEL_TABLE_ENTRY(name) decltype(&::name) name = nullptr;

// In a `fill` of loadTable, whose arguments are named `library` and `table`: `true LIST(...)` finds
// every function of the list.
#define QORVEL_RESOLVE_INTO(name) &&library.resolve(table.name, #name)
