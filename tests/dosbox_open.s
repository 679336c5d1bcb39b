# OPEN.COM CASE: opens or creates, through DOS's file calls, the path written in the file CASE,
# and writes the outcome over CASE. DOSBox's shell touches neither the path nor the outcome.
# CASE holds "O" (open for reading, 3D00h) or "C" (create, 3Ch) and the path, up to a CR, an LF
# or the end of the file. The outcome: "K" and the first bytes of the file opened ("K" alone for
# a create), or "E" and DOS's error code as one byte.
# Built as a .COM, loaded at 100h:  as --32 -o open.o dosbox_open.s
#                                   ld -m elf_i386 -Ttext 0x100 --oformat binary -o OPEN.COM open.o
        .code16
        .text
        .globl  _start
_start:
        mov     $0x81, %si              # the command tail: blanks, then CASE up to the CR
1:      cmpb    $' ', (%si)
        jne     2f
        inc     %si
        jmp     1b
2:      mov     %si, case_name
3:      cmpb    $0x0d, (%si)
        je      4f
        inc     %si
        jmp     3b
4:      movb    $0, (%si)               # CASE as a NUL-ended name

        mov     $0x3d00, %ax            # read CASE into request
        mov     case_name, %dx
        int     $0x21
        jc      quit
        mov     %ax, %bx
        mov     $0x3f, %ah
        mov     $200, %cx
        mov     $request, %dx
        int     $0x21
        jc      quit
        mov     %ax, %di                # end the path with a NUL at its end, a CR or an LF
        movb    $0, request(%di)
        mov     $request, %di
5:      mov     (%di), %al
        cmp     $0x0d, %al
        je      6f
        cmp     $0x0a, %al
        je      6f
        inc     %di
        jmp     5b
6:      movb    $0, (%di)
        mov     $0x3e, %ah              # close CASE
        int     $0x21

        mov     $request + 1, %dx       # the path, after the "O" or "C"
        cmpb    $'C', request
        je      create
        mov     $0x3d00, %ax            # open for reading; read up to 128 bytes after the "K"
        int     $0x21
        jc      failed
        mov     %ax, %bx
        mov     $0x3f, %ah
        mov     $128, %cx
        mov     $outcome + 1, %dx
        int     $0x21
        jnc     7f
        xor     %ax, %ax
7:      inc     %ax
        mov     %ax, outcome_length
        jmp     close
create: mov     $0x3c, %ah              # create (or truncate) with no attributes
        xor     %cx, %cx
        int     $0x21
        jc      failed
        mov     %ax, %bx
close:  mov     $0x3e, %ah
        int     $0x21
        jmp     report
failed: movb    $'E', outcome           # AL: the error code
        mov     %al, outcome + 1
        movw    $2, outcome_length

report: mov     $0x3c, %ah              # the outcome over CASE
        xor     %cx, %cx
        mov     case_name, %dx
        int     $0x21
        jc      quit
        mov     %ax, %bx
        mov     $0x40, %ah
        mov     outcome_length, %cx
        mov     $outcome, %dx
        int     $0x21
        mov     $0x3e, %ah
        int     $0x21
quit:   mov     $0x4c00, %ax
        int     $0x21

case_name:      .word   0
outcome_length: .word   1
outcome:        .ascii  "K"
                .space  130
request:        .space  202
