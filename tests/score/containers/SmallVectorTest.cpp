#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "score/containers/OwningList.h"
#include "score/containers/SmallVector.h"

namespace {

using TInts = TSmallVector<std::unique_ptr<int>, 3>;

std::vector<int> Values(const TInts& list) {
    std::vector<int> values;
    for (const auto& value : list) values.push_back(value ? *value : -1);
    return values;
}

TInts Make(int count) {
    TInts list;
    for (int i = 0; i < count; ++i) list.push_back(std::make_unique<int>(i));
    return list;
}

// The same edits on a std::vector and on the small vector, across the end of the inline buffer.
TEST(SmallVectorTest, EditsMatchAStdVectorInsideAndPastTheInlineBuffer) {
    struct TEdit {
        char kind;  // 'p' push, 'i' insert at, 'e' erase at, 'r' resize to, 'c' clear
        size_t at;
        bool inlineAfter;
    };
    const TEdit edits[] = {{'p', 0, true},  {'i', 0, true},  {'p', 0, true},  {'i', 1, false}, {'p', 0, false},
                           {'e', 0, false}, {'e', 3, false}, {'r', 6, false}, {'r', 2, false}, {'i', 2, false},
                           {'c', 0, false}, {'p', 0, false}};
    TInts list;
    std::vector<int> expected;
    int next = 0;
    for (const TEdit& edit : edits) {
        SCOPED_TRACE(std::string(1, edit.kind) + std::to_string(edit.at));
        switch (edit.kind) {
        case 'p':
            list.push_back(std::make_unique<int>(next));
            expected.push_back(next++);
            break;
        case 'i': {
            auto* placed = list.insert(list.begin() + edit.at, std::make_unique<int>(next));
            EXPECT_EQ(placed, list.begin() + edit.at);
            expected.insert(expected.begin() + long(edit.at), next++);
            break;
        }
        case 'e':
            list.erase(list.begin() + edit.at);
            expected.erase(expected.begin() + long(edit.at));
            break;
        case 'r':
            list.resize(edit.at);
            expected.resize(edit.at, -1);
            break;
        case 'c':
            list.clear();
            expected.clear();
            break;
        }
        EXPECT_EQ(Values(list), expected);
        EXPECT_EQ(list.IsInline(), edit.inlineAfter);
        EXPECT_GE(list.capacity(), list.size());
    }
}

TEST(SmallVectorTest, MoveAndSwapHandTheElementsOverAndLeaveTheSourceEmpty) {
    for (const int count : {0, 2, 3, 4, 9}) {
        SCOPED_TRACE(count);
        TInts from = Make(count);
        const int* first = count > 0 ? from.front().get() : nullptr;
        TInts to(std::move(from));
        EXPECT_EQ(to.size(), size_t(count));
        EXPECT_TRUE(from.empty());
        EXPECT_TRUE(from.IsInline());
        if (count > 0) EXPECT_EQ(to.front().get(), first);

        TInts assigned = Make(5);
        assigned = std::move(to);
        EXPECT_EQ(Values(assigned), Values(Make(count)));
        EXPECT_TRUE(to.empty());

        TInts other = Make(1);
        other.swap(assigned);
        EXPECT_EQ(Values(other), Values(Make(count)));
        EXPECT_EQ(Values(assigned), std::vector<int>{0});
        // A moved-from vector takes elements again.
        from.push_back(std::make_unique<int>(7));
        EXPECT_EQ(Values(from), std::vector<int>{7});
    }
}

// Appending an element of the vector itself when it is full: the copy is made before the
// elements move to the heap.
TEST(SmallVectorTest, AppendingItsOwnElementWhenFull) {
    TSmallVector<std::string, 2> list;
    list.push_back(std::string(40, 'a'));
    list.push_back("b");
    list.push_back(list[0]);
    list.emplace_back(list[1]);
    EXPECT_FALSE(list.IsInline());
    EXPECT_EQ(list[2], std::string(40, 'a'));
    EXPECT_EQ(list[3], "b");
}

// An element whose construction fails: a negative value throws, and a default construction once
// `defaultsLeft` is used up.
struct TFragile {
    static inline int defaultsLeft = 0;
    std::unique_ptr<int> value;
    TFragile() {
        if (defaultsLeft-- <= 0) throw std::runtime_error("no default");
        value = std::make_unique<int>(0);
    }
    explicit TFragile(int v) {
        if (v < 0) throw std::runtime_error("negative");
        value = std::make_unique<int>(v);
    }
};

std::vector<int> Values(const TSmallVector<TFragile, 2>& list) {
    std::vector<int> values;
    for (const TFragile& element : list) values.push_back(*element.value);
    return values;
}

// A constructor that throws leaves the vector as it was, with room to spare and when full (the
// grown buffer is given back), inline and on the heap.
TEST(SmallVectorTest, ThrowingConstructorLeavesTheVectorAsItWas) {
    for (const int count : {1, 2, 3, 4}) {
        SCOPED_TRACE(count);
        TSmallVector<TFragile, 2> list;
        for (int i = 0; i < count; ++i) list.emplace_back(i);
        const std::vector<int> before = Values(list);
        const size_t capacity = list.capacity();
        const bool wasInline = list.IsInline();

        EXPECT_THROW(list.emplace_back(-1), std::runtime_error);
        EXPECT_EQ(Values(list), before);
        EXPECT_EQ(list.capacity(), capacity);
        EXPECT_EQ(list.IsInline(), wasInline);

        // Growing by three, the second default construction throws: the first element stays.
        TFragile::defaultsLeft = 1;
        EXPECT_THROW(list.resize(size_t(count) + 3), std::runtime_error);
        std::vector<int> grown = before;
        grown.push_back(0);
        EXPECT_EQ(Values(list), grown);
        list.emplace_back(7);
        EXPECT_EQ(*list.back().value, 7);
    }
}

// The size is held in 32 bits: asking for more throws before anything is allocated.
TEST(SmallVectorTest, GrowingPastTheLargestSizeThrows) {
    TSmallVector<char, 4> list;
    list.push_back('a');
    const size_t tooMany = size_t(TSmallVector<char, 4>::max_size()) + 1;
    EXPECT_THROW(list.reserve(tooMany), std::length_error);
    EXPECT_THROW(list.resize(tooMany), std::length_error);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list.capacity(), 4u);
    EXPECT_TRUE(list.IsInline());
}

// The elements go first to last, as a std::vector's do, also when the vector shrinks.
TEST(SmallVectorTest, DestroysInOrder) {
    struct TNoisy {
        std::vector<int>* log;
        int value;
        TNoisy(std::vector<int>* l, int v) : log(l), value(v) {}
        TNoisy(TNoisy&& other) noexcept : log(other.log), value(std::exchange(other.value, -1)) {}
        // The value overwritten goes as if destroyed.
        TNoisy& operator=(TNoisy&& other) noexcept {
            if (value >= 0) log->push_back(value);
            log = other.log;
            value = std::exchange(other.value, -1);
            return *this;
        }
        ~TNoisy() {
            if (value >= 0) log->push_back(value);
        }
    };
    for (const int count : {3, 6}) {
        std::vector<int> log;
        {
            TSmallVector<TNoisy, 4> list;
            for (int i = 0; i < count; ++i) list.emplace_back(&log, i);
            list.erase(list.begin() + 1, list.begin() + 2);
            EXPECT_EQ(log, std::vector<int>{1});
            log.clear();
        }
        std::vector<int> expected;
        for (int i = 0; i < count; ++i)
            if (i != 1) expected.push_back(i);
        EXPECT_EQ(log, expected) << count;
    }
}

// A list with slots held inline behaves as the plain one: slots past the inline ones, taking out,
// swapping with a list grown onto the heap.
TEST(SmallVectorTest, OwningListWithInlineSlots) {
    TOwningList<int, 2> list(2);
    EXPECT_EQ(list.exchange(3, std::make_unique<int>(3)), nullptr);
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], nullptr);
    EXPECT_EQ(*list[3], 3);
    list.exchange(0, std::make_unique<int>(0));
    int* zero = list[0];
    EXPECT_EQ(list.remove(zero).get(), zero);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(*list[2], 3);

    TOwningList<int, 2> other;
    other.push_back(std::make_unique<int>(9));
    other.swap(list);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(*list.front(), 9);
    EXPECT_EQ(other.size(), 3u);
    EXPECT_EQ(*other.back(), 3);
    EXPECT_TRUE(other.contains(other.back()));
    EXPECT_EQ(std::vector<int*>(other), (std::vector<int*>{nullptr, nullptr, other.back()}));
}

// The const view walks the list's own slots, empty ones too, in both directions, and hands out
// the same elements const.
TEST(SmallVectorTest, OwningListConstViewShowsTheSameElements) {
    TOwningList<int, 2> list(1);
    for (int i = 1; i <= 3; ++i) list.push_back(std::make_unique<int>(i));
    const TOwningList<int, 2>::const_view view = list.view();
    static_assert(std::is_same_v<decltype(*view.begin()), const int*>);
    static_assert(std::is_same_v<decltype(view[0]), const int*>);
    EXPECT_EQ(std::vector<const int*>(view.begin(), view.end()),
              (std::vector<const int*>{nullptr, list[1], list[2], list[3]}));
    EXPECT_EQ(std::vector<const int*>(view.rbegin(), view.rend()),
              (std::vector<const int*>{list[3], list[2], list[1], nullptr}));
    EXPECT_EQ(view.size(), 4u);
    EXPECT_EQ(view.front(), nullptr);
    EXPECT_EQ(view.back(), list[3]);
    EXPECT_EQ(view[2], list[2]);
    EXPECT_TRUE(view.contains(list[1]));
    EXPECT_FALSE(view.contains(nullptr));
    // A view is a window, not a copy: it follows the list as the list changes.
    list.remove(list[1]);
    EXPECT_EQ(view.size(), 3u);
    EXPECT_EQ(view.end() - view.begin(), 3);
    list.clear();
    EXPECT_TRUE(view.empty());
}

// Clearing takes the elements out before they go: a destructor that looks at the list finds it
// empty, and the list is empty afterwards, with inline slots and without.
template <size_t kInline>
void ClearEmptiesTheListFirst() {
    struct TWatcher {
        const TOwningList<TWatcher, kInline>* list;
        std::vector<size_t>* seen;
        ~TWatcher() { seen->push_back(list->size()); }
    };
    for (const int count : {1, 3}) {
        std::vector<size_t> seen;
        TOwningList<TWatcher, kInline> list;
        for (int i = 0; i < count; ++i) list.push_back(std::unique_ptr<TWatcher>(new TWatcher{&list, &seen}));
        list.clear();
        EXPECT_EQ(seen, std::vector<size_t>(size_t(count), 0)) << kInline << " " << count;
        EXPECT_TRUE(list.empty());
        list.push_back(std::unique_ptr<TWatcher>(new TWatcher{&list, &seen}));
        EXPECT_EQ(list.size(), 1u);
    }
}

TEST(SmallVectorTest, OwningListClearEmptiesTheListFirst) {
    ClearEmptiesTheListFirst<0>();
    ClearEmptiesTheListFirst<2>();
}

}  // namespace
