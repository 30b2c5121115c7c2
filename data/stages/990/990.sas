; The script module of sample stage 990. The game commands come with the
; script system's start-up; until then the functions only keep count in the
; module's variables, which the save keeps.
.tag "stage990"
.vars 4
.func stageEnterStage 0
 incm 0
 ret 0
.func stageExitStage 0
 incm 1
 ret 0
; The stage's load event.
.func DefaultEvent001 5
 incm 2
 ret 5
; A click on the north exit: arguments 990, 1 (stage and arrival key).
.func DefaultEvent002 5
 ret 5
; The pointer resting over the exit.
.func DefaultEvent003 5
 ret 5
; A click on the pond.
.func DefaultEvent004 5
 incm 3
 ret 5
.func object0990Init 0
 ret 0
