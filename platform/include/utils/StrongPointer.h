// Host stand-in for the platform's <utils/StrongPointer.h>: a strong pointer that holds
// one incStrong on its object and gives it back with decStrong.
#ifndef STANDIN_UTILS_STRONG_POINTER_H
#define STANDIN_UTILS_STRONG_POINTER_H

namespace android {

template <typename T>
class sp {
public:
    sp() : m_ptr(0) {}
    // Takes a new reference rather than adopting one: a RefBase object starts at count 0, so
    // sp(new T) brings it to 1.
    sp(T* other) : m_ptr(other) {
        if (m_ptr) m_ptr->incStrong(this);
    }
    sp(const sp<T>& other) : m_ptr(other.m_ptr) {
        if (m_ptr) m_ptr->incStrong(this);
    }
    ~sp() {
        if (m_ptr) m_ptr->decStrong(this);
    }

    // The new object is retained before the old one is released. In self-assignment at count 1 the
    // count goes 1, 2, 1; releasing first would reach 0 and delete the object still being
    // assigned.
    sp& operator=(const sp<T>& other) {
        T* const previous = m_ptr;
        if (other.m_ptr) other.m_ptr->incStrong(this);
        m_ptr = other.m_ptr;
        if (previous) previous->decStrong(this);
        return *this;
    }

    // m_ptr is nulled before the release, because decStrong may run the object's destructor, and
    // code reached from there must not find a dangling pointer here.
    void clear() {
        if (m_ptr) {
            T* const previous = m_ptr;
            m_ptr = 0;
            previous->decStrong(this);
        }
    }

    T& operator*() const { return *m_ptr; }
    T* operator->() const { return m_ptr; }
    T* get() const { return m_ptr; }

    bool operator==(const T* other) const { return m_ptr == other; }
    bool operator!=(const T* other) const { return m_ptr != other; }
    bool operator==(const sp<T>& other) const { return m_ptr == other.m_ptr; }
    bool operator!=(const sp<T>& other) const { return m_ptr != other.m_ptr; }

private:
    T* m_ptr;
};

}  // namespace android

#endif
