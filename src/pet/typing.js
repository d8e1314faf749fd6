// Typing along. The typing-along work fills this in.

/** Starts or stops sampling the keyboard, as the `typeAlong` setting says. */
export function watchTyping() {}
