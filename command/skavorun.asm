; The hand-over inside the engine. It stays resident and runs one DOS program
; for each request the interpreter renames into its drive as REQ, then writes
; the result as RESULT.TMP and renames it RESULT. Between requests the host
; stops the whole engine, so the wait costs nothing while nothing runs.
;
; Only the loop and the EXEC stay in memory (PSP, code, variables, stack:
; well under 1 KB), as COMMAND.COM keeps only its resident part: the work
; before and after a program is done by the rest of this file, read back from
; disk into a block of its own each time, as COMMAND.COM reloads its
; transient part. While the program runs we hold only its environment and
; its path, as COMMAND.COM holds its environment.
;
; REQ: 16-byte header (environment bytes, string bytes, year, month, day,
;      hour, minute, second, hundredths, cursor column, cursor row, flags:
;      1 append to standard output), the environment (ASCIIZ strings ending
;      in an empty one), the strings (program ASCIIZ, tail: count byte, bytes,
;      CR, directory ASCIIZ, standard input ASCIIZ, standard output ASCIIZ),
;      then the text screen: 80 x 25 characters and attributes.
; RESULT: status (0 ran, 1 EXEC failed, 2 directory not reached, 3 no room
;      for the request), return code or DOS error, termination type, video
;      mode, cursor column, cursor row, columns, 0; then the text screen when
;      the mode is an 80-column colour text mode.
        org 100h
        cpu 8086

BLOCK_PARAS equ 0A10h           ; the request (environment and strings) and the overlay
OVERLAY_AT  equ 09C0h           ; where the overlay sits in that block, in paragraphs
OVERLAY_PARAS equ 50h           ; the overlay alone, after the program
MAX_ENV     equ 39000           ; what the block holds of an environment
MAX_STRINGS equ 600

start:  mov sp, stack_top
        mov ah, 49h             ; our own environment is not needed
        mov es, [2Ch]
        int 21h
        push cs
        pop es
        mov bx, resident_paras
        mov ah, 4Ah
        int 21h
        mov ah, 19h             ; the drive we were started from holds the requests
        int 21h
        add al, 'A'
        mov [req_name], al
        mov [self_name], al

next:   mov ax, 3D00h
        mov dx, req_name
        int 21h
        jnc .open
        mov ah, 86h             ; a millisecond, then look again
        xor cx, cx
        mov dx, 1000
        int 15h
        jmp next
.open:  mov [handle], ax
        mov byte [status], 3
        mov bx, BLOCK_PARAS
        mov ax, OVERLAY_AT
        mov di, prepare
        call overlay
        cmp byte [status], 0
        jne .done
        mov ax, [block]
        mov [param_env], ax
        mov [param_tail+2], cs
        mov [param_fcb1+2], cs
        mov [param_fcb2+2], cs
        mov es, ax              ; only the environment and the path stay for EXEC
        mov bx, [keep_paras]
        mov ah, 4Ah
        int 21h
        push cs
        pop es
        mov bx, param
        mov dx, [program]
        mov ds, [block]
        mov ax, 4B00h
        mov [cs:saved_sp], sp
        int 21h
        cli
        mov bx, cs
        mov ss, bx
        mov sp, [cs:saved_sp]
        sti
        mov ds, bx
        mov es, bx
        mov byte [status], 1
        mov [code], al
        jc .done
        mov ah, 4Dh
        int 21h
        mov byte [status], 0
        mov [code], ax
.done:  call free_block
        mov bx, OVERLAY_PARAS
        xor ax, ax
        mov di, finish
        call overlay
        call free_block
        jmp next

; The rest of this file into a new block of BX paragraphs at paragraph AX of
; it, and its entry DI called there. [block] is 0 when there was no room.
overlay:
        mov [entry], di
        mov word [block], 0
        push ax
        mov ah, 48h
        int 21h
        pop dx
        jc .none
        mov [block], ax
        add ax, dx
        mov [entry+2], ax
        mov ax, 3D00h
        mov dx, self_name
        int 21h
        jc .none
        mov bx, ax
        mov ax, 4200h
        xor cx, cx
        mov dx, section.overlay.start - start
        int 21h
        mov ds, [entry+2]
        mov ah, 3Fh
        mov cx, overlay_end - overlay_start
        xor dx, dx
        int 21h
        mov ah, 3Eh
        int 21h
        push cs
        pop ds
        call far [entry]
.none:  ret

free_block:
        mov es, [block]
        mov ax, es
        or ax, ax
        jz .none
        mov ah, 49h
        int 21h
.none:  push cs
        pop es
        ret

req_name    db "?:\REQ", 0
self_name   db "?:\SKAVORUN.COM", 0
param:
param_env   dw 0
param_tail  dw 80h, 0
param_fcb1  dw 5Ch, 0
param_fcb2  dw 6Ch, 0
entry       dw 0, 0
handle      dw 0
block       dw 0
keep_paras  dw 0
program     dw 0
saved       dw -1, -1
saved_sp    dw 0
result:
status      db 0
code        db 0
type        db 0
mode        db 0
res_cursor  dw 0
columns     db 0
            db 0
            times 128 db 0
stack_top:
resident_end:
resident_paras equ (resident_end - start + 100h + 15) / 16

; What follows is read into a block at each request, at offset 0 of its own
; segment. DS and ES are the resident's on entry and on return.
        section overlay vstart=0 follows=.text
overlay_start:

; Reads the request: the environment and the strings into the block, the
; screen into the display, the clock set; the program's path after the
; environment, the tail and the file control blocks into our PSP, the
; directory entered, the handles redirected. Leaves [status] 0 when the
; program can be EXECed.
prepare:
        push cs
        pop ds
        mov bx, [es:handle]
        mov ah, 3Fh
        mov cx, 16
        mov dx, header
        int 21h
        cmp word [env_bytes], MAX_ENV
        ja .fail
        cmp word [str_bytes], MAX_STRINGS
        ja .fail
        mov ax, [env_bytes]     ; the environment, then the program's path
        add ax, 15 + 80
        mov cl, 4
        shr ax, cl
        mov [es:keep_paras], ax
        shl ax, cl
        mov [strings], ax
        sub ax, 80
        mov [es:program], ax
        mov cx, [env_bytes]
        mov dx, 0
        call read_block
        mov cx, [str_bytes]
        mov dx, [strings]
        call read_block
        mov ah, 0Fh             ; the screen: a text mode, then its characters
        int 10h
        cmp al, 3
        je .text
        mov ax, 0003h
        int 10h
.text:  mov ax, 0B800h
        mov ds, ax
        xor dx, dx
        mov cx, 4000
        call read_req
        call close_req
        mov ah, 2
        xor bh, bh
        mov dx, [cs:cursor]
        int 10h
        mov cx, [cs:year]
        mov dx, [cs:month]
        xchg dh, dl
        mov ah, 2Bh
        int 21h
        mov cx, [cs:hour]
        mov dx, [cs:second]
        xchg ch, cl
        xchg dh, dl
        mov ah, 2Dh
        int 21h

        call rescan
        mov ds, [es:block]      ; DS:SI walks the strings
        mov si, [cs:strings]
        mov di, [es:program]
        push es
        push ds
        pop es
        call copy_z
        pop es
        mov di, 80h
        mov cl, [si]
        xor ch, ch
        add cx, 2
        rep movsb
        mov dl, [si]            ; the drive, then the directory, both checked
        or dl, 20h
        sub dl, 'a'
        mov ah, 0Eh
        int 21h
        mov ah, 19h
        int 21h
        cmp al, dl
        jne .nodir
        mov dx, si
        mov ah, 3Bh
        int 21h
        jc .nodir
        call skip_z
        mov bx, 0               ; the resident's own handles kept for the next
        call copy_handle
        mov [es:saved], ax
        mov bx, 1
        call copy_handle
        mov [es:saved+2], ax
        cmp byte [si], 0
        je .no_in
        mov dx, si
        mov ax, 3D00h
        int 21h
        jc .exec_failed
        xor cx, cx
        call move_handle
.no_in: call skip_z
        cmp byte [si], 0
        je .no_out
        mov dx, si
        test byte [cs:flags], 1
        jz .create
        mov ax, 3D01h
        int 21h
        jc .create
        mov bx, ax
        mov ax, 4202h
        xor cx, cx
        xor dx, dx
        int 21h
        mov ax, bx
        jmp .dup
.create:
        mov ah, 3Ch
        xor cx, cx
        int 21h
        jc .exec_failed
.dup:   mov cx, 1
        call move_handle
.no_out:
        push es
        pop ds
        mov si, 81h             ; the file control blocks, parsed as COMMAND.COM does
        mov di, 5Ch
        mov ax, 2901h
        int 21h
        mov di, 6Ch
        mov ax, 2901h
        int 21h
        mov byte [status], 0
        retf
.exec_failed:
        mov [es:code], al
        mov byte [es:status], 1
        jmp .back
.nodir: mov byte [es:status], 2
        jmp .back
.fail:  call close_req
.back:  push es
        pop ds
        retf

; After the program: the resident's handles back, then the result written
; whole and renamed.
finish:
        call close_req          ; a request that was never read
        mov bx, [saved]
        xor cx, cx
        call restore_handle
        mov bx, [saved+2]
        mov cx, 1
        call restore_handle
        mov word [saved], -1
        mov word [saved+2], -1
        mov ah, 0Fh
        int 10h
        mov [mode], al
        mov [columns], ah
        mov ah, 3
        xor bh, bh
        int 10h
        mov [res_cursor], dx
        mov al, [req_name]
        mov [cs:tmp_name], al
        mov [cs:res_name], al
        push cs
        pop ds
        mov ah, 3Ch
        xor cx, cx
        mov dx, tmp_name
        int 21h
        jc .out
        mov bx, ax
        push es
        pop ds
        mov ah, 40h
        mov cx, 8
        mov dx, result
        int 21h
        mov al, [mode]
        and al, 7Fh
        cmp al, 3
        ja .close
        cmp byte [columns], 80
        jne .close
        mov ax, 0B800h
        mov ds, ax
        mov ah, 40h
        mov cx, 4000
        xor dx, dx
        int 21h
.close: mov ah, 3Eh
        int 21h
        push cs
        pop ds
        push es
        push cs
        pop es
        mov ah, 56h
        mov dx, tmp_name
        mov di, res_name
        int 21h
        pop es
.out:   push es
        pop ds
        retf

; The engine reads each drive afresh (its RESCAN, which reads the current
; drive again): between two programs the host changes them, and the
; engine's view of a directory stays as it first read it. What RESCAN says
; goes to NUL. DS and ES are the resident's.
rescan:
        mov [cs:resident], es
        mov al, [req_name]
        sub al, 'A'
        mov [cs:own_drive], al
        mov ax, [block]
        mov [cs:rescan_env], ax
        mov [cs:rescan_tail+2], cs
        mov [cs:rescan_fcb+2], cs
        mov [cs:rescan_fcb+6], cs
        push cs
        pop ds
        mov word [nul_handle], 0
        mov ax, 3D01h
        mov dx, nul_name
        int 21h
        jc .drives
        mov [nul_handle], ax
        mov bx, 1
        call copy_handle
        mov [keep_out], ax
        mov bx, [nul_handle]
        mov cx, 1
        mov ah, 46h
        int 21h
.drives:
        mov byte [drive], 0
.next:  mov dl, [cs:drive]
        cmp dl, [cs:own_drive]
        je .skip
        cmp dl, 25              ; Z: is the engine's own
        je .skip
        mov ah, 0Eh
        int 21h
        mov ah, 19h
        int 21h
        cmp al, [cs:drive]
        jne .skip
        push cs
        pop ds
        push cs
        pop es
        mov dx, rescan_name
        mov bx, rescan_env
        mov ax, 4B00h
        mov [cs:rescan_sp], sp
        int 21h
        cli
        mov ss, [cs:resident]
        mov sp, [cs:rescan_sp]
        sti
.skip:  inc byte [cs:drive]
        cmp byte [cs:drive], 26
        jb .next
        push cs
        pop ds
        cmp word [nul_handle], 0
        je .back
        mov bx, [keep_out]
        mov cx, 1
        call restore_handle
        mov bx, [nul_handle]
        mov ah, 3Eh
        int 21h
.back:  mov es, [cs:resident]
        push es
        pop ds
        ret

; CX bytes of the request to the block at DX.
read_block:
        push ds
        mov ds, [es:block]
        call read_req
        pop ds
        ret

; CX bytes of the request to DS:DX.
read_req:
        mov bx, [es:handle]
        mov ah, 3Fh
        int 21h
        ret

; The request closed and removed, once.
close_req:
        mov bx, [es:handle]
        or bx, bx
        jz .none
        mov ah, 3Eh
        int 21h
        mov word [es:handle], 0
        push ds
        push es
        pop ds
        mov ah, 41h
        mov dx, req_name
        int 21h
        pop ds
.none:  ret

; A copy of handle BX in AX (0FFFFh when there is none).
copy_handle:
        mov ah, 45h
        int 21h
        jnc .ok
        mov ax, 0FFFFh
.ok:    ret

; Handle AX onto handle CX, then AX closed.
move_handle:
        mov bx, ax
        mov ah, 46h
        int 21h
        mov ah, 3Eh
        int 21h
        ret

; The kept handle BX back onto CX, and closed. DS is the resident's.
restore_handle:
        cmp bx, 0FFFFh
        je .none
        mov ah, 46h
        int 21h
        mov ah, 3Eh
        int 21h
.none:  ret

copy_z: lodsb
        stosb
        or al, al
        jnz copy_z
        ret

skip_z: lodsb
        or al, al
        jnz skip_z
        ret

rescan_name db "Z:\RESCAN.COM", 0
rescan_env  dw 0
rescan_tail dw empty_tail, 0
rescan_fcb  dw blank_fcb, 0, blank_fcb, 0
empty_tail  db 0, 13
blank_fcb   db 0, "           ", 0, 0, 0, 0
resident    dw 0
rescan_sp   dw 0
nul_name    db "NUL", 0
nul_handle  dw 0
keep_out    dw 0
own_drive   db 0
drive       db 0
tmp_name    db "?:\RESULT.TMP", 0
res_name    db "?:\RESULT", 0
header:
env_bytes   dw 0
str_bytes   dw 0
year        dw 0
month       db 0
day         db 0
hour        db 0
minute      db 0
second      db 0
hundredths  db 0
cursor      dw 0                ; column, row: as INT 10h takes them
flags       db 0
            db 0
strings     dw 0
overlay_end:
        times -((overlay_end - overlay_start) > OVERLAY_PARAS * 16) db 0 ; it must fit its room
