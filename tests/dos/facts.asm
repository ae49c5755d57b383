; Writes FACTS.TXT in the root of C:: its current drive and directory on the
; first line, then each environment string on a line of its own.
        org 100h
        mov ah, 3Ch
        xor cx, cx
        mov dx, name
        int 21h
        jc .fail
        mov [file], ax
        mov ah, 19h             ; current drive
        int 21h
        add al, 'A'
        mov [line], al
        mov word [line+1], ':\'
        mov ah, 47h             ; its directory
        xor dl, dl
        mov si, line+3
        int 21h
        mov dx, line
        call put_z
        mov es, [2Ch]           ; the environment block
        xor di, di
.next:  cmp byte [es:di], 0
        je .end
        mov si, di
.copy:  mov al, [es:di]
        inc di
        or al, al
        jnz .copy
        push ds
        push es
        pop ds
        mov dx, si
        mov cx, di
        sub cx, si
        dec cx
        mov bx, [cs:file]
        mov ah, 40h
        int 21h
        pop ds
        call put_newline
        jmp .next
.end:   mov bx, [file]
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
.fail:  mov ax, 4C01h
        int 21h

put_z:  mov si, dx
        xor cx, cx
.len:   cmp byte [si], 0
        je .write
        inc si
        inc cx
        jmp .len
.write: mov bx, [file]
        mov ah, 40h
        int 21h
put_newline:
        mov bx, [file]
        mov ah, 40h
        mov cx, 2
        mov dx, newline
        int 21h
        ret

name    db "C:\FACTS.TXT", 0
newline db 13, 10
file    dw 0
line    times 80 db 0
