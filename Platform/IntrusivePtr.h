#pragma once
// Owning pointer for objects that count their own references (AddRef/Release).
#include <utility>

template <class T>
class IntrusivePtr
{
public:
    IntrusivePtr() = default;
    // Adopts a reference the caller already holds (a freshly made object starts with count 1).
    static IntrusivePtr adopt(T* p)
    {
        IntrusivePtr r;
        r.m_p = p;
        return r;
    }
    // Takes a new reference.
    explicit IntrusivePtr(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    IntrusivePtr(const IntrusivePtr& o) : IntrusivePtr(o.m_p) {}
    IntrusivePtr(IntrusivePtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    IntrusivePtr& operator=(IntrusivePtr o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~IntrusivePtr()
    {
        if (m_p)
            m_p->Release();
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void reset() { IntrusivePtr().swap(*this); }
    void swap(IntrusivePtr& o) noexcept { std::swap(m_p, o.m_p); }

private:
    T* m_p = nullptr;
};
