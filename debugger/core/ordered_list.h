#pragma once
// The lists of the debugger core. TList keeps pointers to items in a growing array in the order
// its callers choose; TSortedList keeps them in the order of its Compare and finds them by
// bisection. Indexed reads are unchecked: callers stay within 0 .. Count() - 1.
#include <cstring>
#include <new>

template <class T>
class TList {
public:
    explicit TList(bool owns = true, int capacity = 50, int step = 50)
        : ownsItems(owns), growBy(step) {
        SetCapacity(capacity);
    }
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;

    // Virtual calls do not reach a subclass from here: a list whose DestroyItem does more than
    // delete empties itself in its own destructor.
    virtual ~TList() {
        if (ownsItems)
            for (int i = count_ - 1; i >= 0; --i) TList::DeleteAt(i);
        count_ = 0;
        delete[] items_;
    }

    virtual bool InsertAt(int index, T* item) {
        if (index < 0 || index > count_) return false;
        if (count_ == capacity_) {
            int grown = count_ + (growBy > 0 ? growBy : 1);
            T** larger = new (std::nothrow) T*[static_cast<size_t>(grown)];
            if (!larger) return false;
            if (count_) std::memcpy(larger, items_, sizeof(T*) * static_cast<size_t>(count_));
            delete[] items_;
            items_ = larger;
            capacity_ = grown;
        }
        std::memmove(items_ + index + 1, items_ + index,
                     sizeof(T*) * static_cast<size_t>(count_ - index));
        items_[index] = item;
        ++count_;
        return true;
    }
    virtual void DestroyItem(T* item) { delete item; }
    virtual void DeleteAt(int index) {
        if (index < 0 || index >= count_) return;
        T* item = items_[index];
        RemoveAt(index);
        DestroyItem(item);
    }
    virtual void Clear() {
        for (int i = count_ - 1; i >= 0; --i) DeleteAt(i);
        count_ = 0;
    }
    virtual int IndexOf(T* item) {
        for (int i = 0; i < count_; ++i)
            if (items_[i] == item) return i;
        return -1;
    }
    virtual void RemoveAll() { count_ = 0; }
    virtual void Remove(T* item) { RemoveAt(IndexOf(item)); }
    virtual void RemoveAt(int index) {
        if (index < 0 || index >= count_) return;
        std::memmove(items_ + index, items_ + index + 1,
                     sizeof(T*) * static_cast<size_t>(count_ - index - 1));
        --count_;
    }
    virtual int Add(T* item) { return InsertAt(count_, item) ? count_ : -1; }

    // Never below the count; unchanged when the allocation fails.
    void SetCapacity(int n) {
        if (n < count_) n = count_;
        if (n == capacity_) return;
        if (n == 0) {
            delete[] items_;
            items_ = nullptr;
            capacity_ = 0;
            return;
        }
        T** fresh = new (std::nothrow) T*[static_cast<size_t>(n)];
        if (!fresh) return;
        if (count_) std::memcpy(fresh, items_, sizeof(T*) * static_cast<size_t>(count_));
        delete[] items_;
        items_ = fresh;
        capacity_ = n;
    }

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    T* operator[](int index) const { return items_[index]; }
    T* At(int index) const { return items_[index]; }

    bool allowDuplicates = false;
    bool ownsItems;
    int growBy;

protected:
    int count_ = 0;
    int capacity_ = 0;
    T** items_ = nullptr;
};

template <class T>
class TSortedList : public TList<T> {
public:
    explicit TSortedList(bool caseSensitiveNames = false, int capacity = 50, int step = 50)
        : TList<T>(true, capacity, step), caseSensitive(caseSensitiveNames) {}

    // Negative when the item sorts before the key, 0 when equal, positive after.
    virtual int Compare(T* item, T* key) {
        (void)item;
        (void)key;
        return 0;
    }

    // Not found: -1. With duplicates the very pointer is looked for among the equal items.
    int IndexOf(T* key) override {
        bool found = false;
        int lo = Search(key, found);
        if (!found) return -1;
        if (!this->allowDuplicates) return lo;
        for (int i = lo; i < this->count_; ++i)
            if (this->items_[i] == key) return i;
        return -1;
    }

    // A newcomer equal to a listed item is destroyed unless duplicates are allowed (it then goes
    // before the equal ones). The result is its position, or that of the item kept; -1 when the
    // array could not grow (the newcomer is then neither listed nor destroyed).
    int Add(T* item) override {
        bool found = false;
        int lo = Search(item, found);
        if (found && !this->allowDuplicates) {
            this->DestroyItem(item);
            return lo;
        }
        return this->InsertAt(lo, item) ? lo : -1;
    }

    // Names compared with the list's case rule.
    int CompareNames(const char* a, const char* b) const {
        if (caseSensitive) return std::strcmp(a, b);
        for (;; ++a, ++b) {
            int ca = foldCase(static_cast<unsigned char>(*a));
            int cb = foldCase(static_cast<unsigned char>(*b));
            if (ca != cb || !ca) return ca - cb;
        }
    }
    static int foldCase(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

    bool caseSensitive;

protected:
    // lo ends at the found item (the first of the equal ones with duplicates) or where the key
    // belongs.
    int Search(T* key, bool& found) {
        int lo = 0, hi = this->count_ - 1;
        found = false;
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            int c = Compare(this->items_[mid], key);
            if (c < 0) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
                if (c == 0) {
                    found = true;
                    if (!this->allowDuplicates) {
                        lo = mid;
                        break;
                    }
                }
            }
        }
        return lo;
    }
};
