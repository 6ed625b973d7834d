{ Quicksort with a partition step, annotated for a side-by-side walk-through. }
program QuicksortDemo;

{ This version recurses down to single elements, so it has no insertion sort. }

{@proc Swap}
procedure Swap(var a: array of Integer; i, j: Integer);
var
  saved: Integer;
begin
  saved := a[i];                       { @1 }
  a[i] := a[j];                        { @2 }
  a[j] := saved                        { @3 }
end;
{@endproc}

(* @proc Partition *)
function Partition(var a: array of Integer; lo, hi: Integer): Integer;
var
  pivot, i, j: Integer;
begin
  pivot := a[hi];                      { @1 }
  i := lo;                             { @1 }
  for j := lo to hi - 1 do             { @2 }
    if a[j] <= pivot then              { @3 }
    begin
      Swap(a, i, j);                   { @4 }
      i := i + 1                       { @4 }
    end;
  Swap(a, i, hi);                      { @5 }
  Partition := i                       { @5 }
end;
(* @endproc *)

(* @proc Quicksort *)
procedure Quicksort(var a: array of Integer; lo, hi: Integer);
var
  p: Integer;
begin
  if lo >= hi then                     { @1 }
    exit;                              { @1 }
  p := Partition(a, lo, hi);           { @2 }
  Quicksort(a, lo, p - 1);             { @3 }
  Quicksort(a, p + 1, hi)              { @4 }
end;
(* @endproc *)

procedure PrintArray(const caption: string; const a: array of Integer);
var
  k: Integer;
begin
  write(caption);
  for k := 0 to High(a) do
    write(' ', a[k]);
  writeln
end;

const
  Sample: array[0..11] of Integer = (38, 27, 43, 3, 9, 82, 10, 27, 1, 64, 5, 19);

var
  a: array of Integer;
  k: Integer;

(* @proc Main *)
begin
  SetLength(a, Length(Sample));        { @1 }
  for k := 0 to High(Sample) do        { @1 }
    a[k] := Sample[k];                 { @1 }
  PrintArray('before:', a);            { @2 }
  Quicksort(a, 0, High(a));            { @3 }
  PrintArray('after: ', a)             { @2 }
end.
(* @endproc *)
