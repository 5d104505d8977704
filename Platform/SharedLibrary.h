#pragma once
// A system library opened when first needed instead of by the program's loader, so that a program
// that never needs it starts without mapping it and the libraries it links. Never closed: what it
// made stays valid to the program's end.
#include <QByteArray>

class SharedLibrary
{
public:
    // Opens the library by its file name (its soname, which CMake hands over).
    explicit SharedLibrary(const char* soname);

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

private:
    void* symbol(const char* name);

    void* m_handle = nullptr;
    QByteArray m_error;
};
