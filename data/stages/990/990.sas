; The script module of the village (stage 990). Commands by number:
; 25 Say (message), 28 OpenStore (store), 30 SetStoryFlag (n, on),
; 385 ChangeStage (stage, arrival key), 13 PlayMusic (name, fade).
; The chest needs no script: a treasure box opens itself when activated,
; and the party says what it found.
.tag "stage990"
.vars 5
.func stageEnterStage 0
 incm 0
 pushs "Music\\title.wav"
 push 20
 native 13, 2, int
 pop
 ret 0
.func stageExitStage 0
 incm 1
 ret 0
; The stage's load event.
.func DefaultEvent001 5
 incm 2
 ret 5
; A click on the north exit: to the field, arrival key 1.
.func DefaultEvent002 5
 push 991
 push 1
 native 385, 2, none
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
; The villager: his greeting, and story flag 100 once heard (the flags
; below 100 are the chests' own: a chest is open once its treasure's flag is).
.func object002Talk 0
 push 100
 native 25, 1, none
 push 100
 push 1
 native 30, 2, none
 ret 0
; The shopkeeper: her line, then the shop.
.func object003Talk 0
 push 200
 native 25, 1, none
 push 1
 native 28, 1, none
 ret 0
