{ Pascal's two comment styles, with marks glued to the braces and spaced from them. }
program Styles;

{@proc Swap}
procedure Swap(var a, b: Integer);
var
  saved: Integer;
begin
  saved := a;                          { @1 }
  a := b;                              (* @2 *)
  b := saved                           {@3}
end;
{@endproc}

(* @proc Twice *)
function Twice(x: Integer): Integer;
begin
  Twice := 2 * x                       (*@1*) { the only step }
end;
(* @endproc *)

begin
end.
