# Lomuto partition in Python.


def partition(a, lo, hi):  # @proc Partition
    pivot = a[hi]  # @1
    i = lo - 1  # @1
    for j in range(lo, hi):  # @2
        if a[j] <= pivot:  # @3
            i += 1  # @4
            a[i], a[j] = a[j], a[i]  # @4 @6
    a[i + 1], a[hi] = a[hi], a[i + 1]  # @5,6
    return i + 1  # @5
# @endproc
