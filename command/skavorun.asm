; Runs one DOS program as the request file REQ (in the current directory) says,
; then writes its return code to the result file the request names.
; REQ: environment strings (ASCIIZ each) ending in an empty one, then
;      program ASCIIZ, tail (count byte + bytes), drive and directory ASCIIZ,
;      result path ASCIIZ, stdin ASCIIZ, stdout ASCIIZ, append byte.
        org 100h
        cpu 8086
        section .text

start:  mov sp, stack_top
        ; Keep 64 KiB, give the rest back for the program.
        mov ah, 4Ah
        mov bx, 1000h
        int 21h
        jc fail_early

        mov ax, 3D00h           ; open REQ for reading
        mov dx, req_name
        int 21h
        jc fail_early
        mov bx, ax
        mov ah, 3Fh
        mov cx, buffer_end - buffer - 1
        mov dx, buffer
        int 21h
        jc fail_early
        mov di, buffer
        add di, ax
        mov byte [di], 0
        mov ah, 3Eh
        int 21h

        mov si, buffer          ; past the environment
.env:   cmp byte [si], 0
        je .env_end
        call skip_z
        jmp .env
.env_end:
        inc si
        mov [program], si
        call skip_z
        mov [tail], si
        mov al, [si]            ; count, bytes, CR
        xor ah, ah
        add si, ax
        add si, 2
        mov [directory], si
        call skip_z
        mov [result], si
        call skip_z
        mov [stdin_name], si
        call skip_z
        mov [stdout_name], si
        call skip_z
        mov al, [si]
        mov [append], al

        ; Current drive and directory.
        mov si, [directory]
        mov dl, [si]
        or dl, 20h
        sub dl, 'a'
        mov ah, 0Eh
        int 21h
        mov dx, [directory]
        mov ah, 3Bh
        int 21h

        ; Redirections, then the file control blocks from the tail.
        mov si, [stdin_name]
        cmp byte [si], 0
        je .no_in
        mov dx, si
        mov ax, 3D00h
        int 21h
        jc exec_failed
        mov bx, ax
        xor cx, cx
        mov ah, 46h
        int 21h
.no_in:
        mov si, [stdout_name]
        cmp byte [si], 0
        je .no_out
        mov dx, si
        cmp byte [append], 0
        je .create
        mov ax, 3D01h
        int 21h
        jc .create
        mov bx, ax
        mov ax, 4202h
        xor cx, cx
        xor dx, dx
        int 21h
        jmp .dup_out
.create:
        mov dx, [stdout_name]
        mov ah, 3Ch
        xor cx, cx
        int 21h
        jc exec_failed
        mov bx, ax
.dup_out:
        mov cx, 1
        mov ah, 46h
        int 21h
.no_out:
        mov si, [tail]
        inc si
        mov di, fcb1
        mov ax, 2901h
        int 21h
        mov di, fcb2
        mov ax, 2901h
        int 21h

        mov ax, buffer
        mov cl, 4
        shr ax, cl
        mov bx, cs
        add ax, bx
        mov [param_env], ax
        mov ax, [tail]
        mov [param_tail], ax
        mov [param_tail+2], cs
        mov [param_fcb1+2], cs
        mov [param_fcb2+2], cs
        mov dx, [program]
        mov bx, param
        mov ax, 4B00h
        mov [saved_sp], sp
        int 21h
        cli
        mov bx, cs
        mov ss, bx
        mov sp, [cs:saved_sp]
        sti
        mov ds, bx
        mov es, bx
        jc exec_failed
        mov ah, 4Dh
        int 21h
        jmp write_result
exec_failed:
        mov ah, 0FFh            ; not started: AL holds DOS's error
write_result:
        mov [code], ax
        mov dx, [result]
        mov ah, 3Ch
        xor cx, cx
        int 21h
        jc fail_early
        mov bx, ax
        mov ah, 40h
        mov cx, 2
        mov dx, code
        int 21h
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
fail_early:
        mov ax, 4CFFh
        int 21h

skip_z: lodsb
        or al, al
        jnz skip_z
        ret

req_name    db "REQ", 0
param:
param_env   dw 0
param_tail  dw 0, 0
param_fcb1  dw fcb1, 0
param_fcb2  dw fcb2, 0
fcb1        times 37 db 0
fcb2        times 37 db 0
code        dw 0
saved_sp    dw 0
program     dw 0
tail        dw 0
directory   dw 0
result      dw 0
stdin_name  dw 0
stdout_name dw 0
append      db 0

        section .bss
        alignb 16
buffer      resb 40000          ; the environment must start on a paragraph
buffer_end:
            resb 1024
stack_top:
