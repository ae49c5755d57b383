; Lists the current directory as DOS shows it to a program: each name that
; INT 21h 4Eh/4Fh finds for *.* (directories too), one a line, on handle 1.
        org 100h
        mov ah, 1Ah             ; the DTA
        mov dx, dta
        int 21h
        mov ah, 4Eh
        mov cx, 16h
        mov dx, pattern
        int 21h
.next:  jc .done
        mov si, dta + 1Eh
        mov dx, si
        xor cx, cx
.len:   lodsb
        or al, al
        jz .write
        inc cx
        jmp .len
.write: mov ah, 40h
        mov bx, 1
        int 21h
        mov ah, 40h
        mov cx, 2
        mov dx, crlf
        int 21h
        mov ah, 4Fh
        int 21h
        jmp .next
.done:  mov ax, 4C00h
        int 21h
pattern db "*.*", 0
crlf    db 13, 10
dta     times 128 db 0
