// The checks of the profile and password forms, run before anything is sent.
import { PASSWORD_MIN_LENGTH, PASSWORD_TOO_SHORT, isValidEmail } from '../../core/validation'

export interface FieldError {
  name: string
  message: string
}

export const NAME_MAX = 100

export interface ProfileState {
  name: string
  email: string
  currentPassword: string
}

/** A new mailbox, not another spelling of the present one. */
export function emailChanged(typed: string, current: string | undefined): boolean {
  return typed.trim().toLowerCase() !== (current ?? '').trim().toLowerCase()
}

export function profileErrors(s: ProfileState, currentEmail: string | undefined): FieldError[] {
  const errors: FieldError[] = []
  const name = s.name.trim()
  if (name.length < 1) errors.push({ name: 'name', message: 'Name is required' })
  else if ([...name].length > NAME_MAX) errors.push({ name: 'name', message: 'Invalid input' })
  if (!isValidEmail(s.email)) errors.push({ name: 'email', message: 'Please enter a valid email' })
  else if (emailChanged(s.email, currentEmail) && !s.currentPassword)
    errors.push({ name: 'currentPassword', message: 'Enter your current password to change your email' })
  return errors
}

export interface PasswordState {
  currentPassword: string
  newPassword: string
  confirmPassword: string
}

export function passwordErrors(s: PasswordState): FieldError[] {
  const errors: FieldError[] = []
  if (!s.currentPassword) errors.push({ name: 'currentPassword', message: 'Current password is required' })
  if (s.newPassword.length < PASSWORD_MIN_LENGTH) errors.push({ name: 'newPassword', message: PASSWORD_TOO_SHORT })
  if (!s.confirmPassword) errors.push({ name: 'confirmPassword', message: 'Please confirm your new password' })
  else if (s.confirmPassword !== s.newPassword) errors.push({ name: 'confirmPassword', message: 'Passwords do not match' })
  return errors
}
