"""Quicksort with a partition step, annotated for a side-by-side walk-through."""

# Ranges with fewer elements than this are sorted by insertion instead.
SMALL_RANGE = 4


def swap(a, i, j):  # @proc Swap
    a[i], a[j] = a[j], a[i]  # @1 @2 @3
# @endproc


def insertion_sort(a, lo, hi):  # @proc InsertionSort
    for k in range(lo + 1, hi + 1):  # @1
        key = a[k]  # @2
        j = k - 1  # @2
        # @3
        while j >= lo and a[j] > key:
            a[j + 1] = a[j]  # @3
            j -= 1  # @3
        a[j + 1] = key  # @4
# @endproc


def partition(a, lo, hi):  # @proc Partition
    pivot = a[hi]  # @1
    i = lo  # @1
    for j in range(lo, hi):  # @2 @note 2 range() stops before hi: the pivot is never compared.
        if a[j] <= pivot:  # @3 @note 3 Equal elements go left too: <=, not <.
            swap(a, i, j)  # @4 @note 4 Python could swap in place: a[i], a[j] = a[j], a[i].
            i += 1  # @4
    swap(a, i, hi)  # @5
    return i  # @5
# @endproc


def quicksort(a, lo, hi):  # @proc Quicksort
    if hi - lo < SMALL_RANGE:  # @1
        insertion_sort(a, lo, hi)  # @1
        return  # @1
    p = partition(a, lo, hi)  # @2
    quicksort(a, lo, p - 1)  # @3
    quicksort(a, p + 1, hi)  # @4
# @endproc


def main():  # @proc Main
    a = [38, 27, 43, 3, 9, 82, 10, 27, 1, 64, 5, 19]  # @1
    print("before:", *a)  # @2
    quicksort(a, 0, len(a) - 1)  # @3
    print("after: ", *a)  # @2
# @endproc


if __name__ == "__main__":
    main()
